#include "log/TDataLog.h"

#include "log/TDataSummary.h"
#include "log/TRecordFile.h"

#include <QDir>

#include <cmath>

TDataLog::TDataLog(const QString &logDir)
    : FLogDir(logDir),
      FPending(
          kMaxPending, [this](const TDataRec &rec) { return WriteToFile(rec); },
          [](const TDataRec &oldest, const TDataRec &newest) {
              return std::llround((newest.Time - oldest.Time) * 86400.0) > kPendingSeconds;
          })
{
}

bool TDataLog::AppendRecord(const TDataRec &rec)
{
    return FPending.Add(rec);
}

bool TDataLog::RetryPending()
{
    return FPending.Retry();
}

TWriteOutcome TDataLog::WriteToFile(const TDataRec &rec) const
{
    TWriteOutcome outcome{false, MonthFilePath(rec.Time), {}};
    std::uint8_t bytes[TDataRec::kSize];
    rec.WriteTo(bytes);
    const TRecordFile file(outcome.Path, TDataRec::kSize);
    qint64 number = 0;
    try {
        number = file.Count();
    } catch (const ELogFileError &error) {
        outcome.Error = QString::fromStdString(error.what());
        return outcome;
    }
    if (!file.Append(bytes, &outcome.Error))
        return outcome;
    outcome.Ok = true;
    // The summary follows the month file; when it cannot, it is left
    // behind and rebuilt when a trend wants it, so the record is not lost.
    TDataSummary(file.Path()).Add(rec, static_cast<std::uint32_t>(number));
    return outcome;
}

qint64 TDataLog::FileRecordCount(const QString &fileName)
{
    return TRecordFile(fileName, TDataRec::kSize).Count();
}

QString TDataLog::MonthFileName(TDateTime time)
{
    // The month comes from the formatted stamp, so a sample always lands in
    // the file whose name matches the time the viewer shows for it.
    const QString stamp = FormatDateTime(time);
    return QStringLiteral("DataLog") + stamp.mid(0, 4) + QLatin1Char('_') + stamp.mid(5, 2)
        + QStringLiteral(".dat");
}

QString TDataLog::MonthFilePath(TDateTime time) const
{
    return QDir(FLogDir).filePath(MonthFileName(time));
}

std::vector<TDataRec> TDataLog::ReadDataFile(const QString &path)
{
    return TRecordFile::ReadAll<TDataRec>(path);
}
