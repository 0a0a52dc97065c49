// orvan-log: the event log or the data log as CSV on standard output, with
// the columns, texts and number formats of the log viewers, for a period
// and a device when asked. Records are read and written one block at a
// time, so a month of a large site takes little memory.
#include "log/ELogFileError.h"
#include "log/LogPeriod.h"
#include "log/MonthFiles.h"
#include "log/TCsvWriter.h"
#include "log/TDataLogModel.h"
#include "log/TEventLog.h"
#include "log/TEventLogModel.h"
#include "log/TRecordFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <limits>
#include <optional>

namespace {

// Returned for an unreadable log, an unwritable standard output or any std::exception thrown while
// printing. Exit status 2 is returned only when the arguments do not parse, after the usage text.
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

// Written only to standard error, so a call with bad arguments leaves standard output empty.
const char kUsage[] =
    "Usage: orvan-log [--lang en|zh] [--encoding utf8|gbk] [--from TIME] [--to TIME]\n"
    "                 [--address N] events FILE | data FILE|DIR\n"
    "\n"
    "Prints an event log file (events) or the data log (data) as CSV on standard\n"
    "output: the viewers' columns, texts and number formats, events newest first,\n"
    "samples in file order. For data, FILE is one month file (DataLogYYYY_MM.dat)\n"
    "and DIR a directory of them (the Record directory): its month files of the\n"
    "period are read one after the other, oldest first.\n"
    "\n"
    "  --from      only records stamped TIME or later\n"
    "  --to        only records stamped before TIME; a date alone means the end\n"
    "              of that day\n"
    "              TIME is local time as the logs keep it: YYYY-MM-DD,\n"
    "              \"YYYY-MM-DD HH:MM\" or \"YYYY-MM-DD HH:MM:SS\" (or a T for the blank)\n"
    "  --address   only records of the device at bus address N (1 to 255)\n"
    "  --lang      language of the texts and headers (default en)\n"
    "  --encoding  utf8 or gbk (default: the encoding of the locale, gbk under\n"
    "              a GBK or GB18030 locale and utf8 otherwise; the viewers'\n"
    "              exported files are gbk)\n";

// Which records are printed: [From, To) and one address or all (0).

struct TOptions {
    // Either "events" or "data"; ParseArguments rejects any other first positional argument.
    QString Kind;
    // A single log file or, for data only, a directory of month files.
    QString File;
    // 0 for English and 1 for Chinese, passed on to the models' text functions.
    quint8 Language = 0;
    // ParseArguments replaces this with LocaleEncoding before reading any --encoding, so a run
    // never uses this default.
    TCsvWriter::TEncoding Encoding = TCsvWriter::TEncoding::Gbk;
    // Keeps its defaults unless --from, --to or --address is given; Matches applies it to each
    // record.
    TLogPeriod Choice;
};


// Command-line tools follow the locale, so their output reads right in a
// terminal, a pipe or a file alike. The plain C locale's ASCII cannot hold
// the Chinese texts, so it gets UTF-8 too.
TCsvWriter::TEncoding LocaleEncoding()
{
    // The empty name takes LC_CTYPE from the environment. Without this call the program stays in
    // the C locale, and nl_langinfo reports its ASCII codeset whatever the user set. The codeset
    // is upper-cased so that gbk and GBK compare equal.
    std::setlocale(LC_CTYPE, "");
    const QByteArray codeset = QByteArray(nl_langinfo(CODESET)).toUpper();
    const bool gbk = codeset == "GBK" || codeset == "GB18030" || codeset == "GB2312" || codeset == "CP936";
    return gbk ? TCsvWriter::TEncoding::Gbk : TCsvWriter::TEncoding::Utf8;
}

// Walks the arguments after the program name. Options and the two positionals may come in any
// order, and a repeated option keeps its last value. An option given as the last word has no
// value, so it falls through to the "--" branch and fails like an unknown option; main turns any
// nullopt into the usage text.
std::optional<TOptions> ParseArguments(const QStringList &args)
{
    TOptions options;
    options.Encoding = LocaleEncoding();
    QStringList positional;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--lang") && hasValue) {
            const QString value = args[++i];
            if (value != QLatin1String("en") && value != QLatin1String("zh"))
                return std::nullopt;
            options.Language = value == QLatin1String("zh") ? 1 : 0;
        } else if (arg == QLatin1String("--encoding") && hasValue) {
            const QString value = args[++i];
            if (value == QLatin1String("utf8"))
                options.Encoding = TCsvWriter::TEncoding::Utf8;
            else if (value == QLatin1String("gbk"))
                options.Encoding = TCsvWriter::TEncoding::Gbk;
            else
                return std::nullopt;
        } else if ((arg == QLatin1String("--from") || arg == QLatin1String("--to")) && hasValue) {
            const bool end = arg == QLatin1String("--to");
            // The second argument tells ParseLogStamp whether the stamp is the exclusive end of
            // the period.
            const std::optional<TDateTime> stamp = ParseLogStamp(args[++i], end);
            if (!stamp)
                return std::nullopt;
            (end ? options.Choice.To : options.Choice.From) = *stamp;
        } else if (arg == QLatin1String("--address") && hasValue) {
            bool number = false;
            const int addr = args[++i].toInt(&number);
            // Non-numbers, 0 and anything above 255 fail, since 0 in Choice.Addr stands for all
            // devices.
            if (!number || addr < 1 || addr > 255)
                return std::nullopt;
            options.Choice.Addr = static_cast<quint16>(addr);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    // Exactly two are needed, the kind and then the file or directory, so "events FILE extra"
    // fails here.
    if (positional.size() != 2)
        return std::nullopt;
    options.Kind = positional[0];
    options.File = positional[1];
    if (options.Kind != QLatin1String("events") && options.Kind != QLatin1String("data"))
        return std::nullopt;
    return options;
}

// A missing file reads as no records to the stores; here it is an error.
// The data log may be given as its directory.
void CheckReadable(const QString &path, bool directoryWillDo)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw ELogFileError(QStringLiteral("Cannot open file \"%1\". No such file.").arg(path));
    // Only the data log accepts a directory, and nothing inside it is checked here.
    if (info.isDir() && directoryWillDo)
        return;
    if (!info.isFile())
        throw ELogFileError(QStringLiteral("Cannot open file \"%1\". It is not a file.").arg(path));
    // Opening the file here reports a permission problem with the system's reason before any CSV
    // is written. The handle closes when the function returns.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ELogFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
}

template <typename HeaderText>
void WriteHeader(TCsvWriter &csv, int columns, HeaderText headerText)
{
    // Asks headerText for each column index from 0 to columns - 1 and writes the answers as one
    // header row.
    for (int column = 0; column < columns; ++column)
        csv.AddCell(headerText(column));
    csv.EndLine();
}

void PrintEvents(const TOptions &options, TCsvWriter &csv)
{
    // Unlike the data log, the whole event file is read into rows before any filtering, because
    // the rows are printed in reverse.
    std::vector<TEventRow> rows =
        TEventLogModel::BuildRows(TEventLog::ReadEventFile(options.File), {}, options.Language);
    // Drops rows outside the period or from other addresses; the remaining rows keep their order
    // for the reverse walk below.
    std::erase_if(rows, [&](const TEventRow &row) { return !options.Choice.Matches(row.Time, row.Addr); });
    WriteHeader(csv, TEventLogModel::kColumnCount,
                [&](int column) { return TEventLogModel::HeaderText(column, options.Language); });
    // Newest first, as the viewer opens: by index ascending.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        for (int column = 0; column < TEventLogModel::kColumnCount; ++column)
            csv.AddCell(TEventLogModel::CellText(*row, column));
        csv.EndLine();
    }
}

void PrintSamples(const TOptions &options, TCsvWriter &csv)
{
    // The header is written even when the period has no month file, so an empty result is still a
    // CSV of one line.
    WriteHeader(csv, TDataLogModel::kColumnCount,
                [&](int column) { return TDataLogModel::HeaderText(column, options.Language); });
    // A directory yields the month files of the period and a single file is read as a whole. Each
    // record is still checked against the period below, because a month file holds records on both
    // sides of the period's bounds.
    const QStringList files = QFileInfo(options.File).isDir()
        ? MonthFilesOfPeriod(options.File, options.Choice.From, options.Choice.To) : QStringList{options.File};
    for (const QString &file : files)
        TRecordFile::ForEachRecord<TDataRec>(
            file,
            [&](const TDataRec &rec) {
                // Each record is written as soon as it is read, so no month is held in memory. The
                // empty lambda after this one ignores the two qint64 values that ForEachRecord
                // passes.
                if (!options.Choice.Matches(rec.Time, rec.Addr))
                    return;
                for (int column = 0; column < TDataLogModel::kColumnCount; ++column)
                    csv.AddCell(TDataLogModel::CellText(rec, column));
                csv.EndLine();
            },
            [](qint64, qint64) {});
}

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before QCoreApplication::arguments() is called.
    QCoreApplication app(argc, argv);
    const std::optional<TOptions> options = ParseArguments(QCoreApplication::arguments());
    if (!options) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    QFile out;
    // Wraps the C stdout stream so that TCsvWriter can write to it as a QIODevice.
    if (!out.open(stdout, QIODevice::WriteOnly)) {
        std::fputs("orvan-log: cannot write to standard output\n", stderr);
        return kExitFileError;
    }
    try {
        // The check runs before the writer is created, so a missing or unreadable log prints
        // nothing on standard output.
        CheckReadable(options->File, options->Kind == QLatin1String("data"));
        TCsvWriter csv(out, options->Encoding);
        if (options->Kind == QLatin1String("events"))
            PrintEvents(*options, csv);
        else
            PrintSamples(*options, csv);
        // The writer is flushed into the QFile and the QFile into stdout, in that order, before
        // the exit status is returned.
        csv.Flush();
        out.flush();
    } catch (const std::exception &error) {
        // An error after some rows were printed leaves those rows on standard output. Only the
        // exit status and this message show that the run failed.
        std::fprintf(stderr, "orvan-log: %s\n", error.what());
        return kExitFileError;
    }
    return 0;
}
