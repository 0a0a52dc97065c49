/*
 * Builds CSV text in the FPending string and converts it to bytes once about a million characters
 * have gathered. A failed or short device write throws ELogFileError. AddBytes flushes first, so
 * pre-encoded lines follow earlier cells in file order.
 */
#include "log/TCsvWriter.h"

#include "log/ELogFileError.h"
#include "serial/GbkText.h"

#include <algorithm>

namespace {

constexpr qsizetype kFlushChars = 1 << 20;

bool NeedsQuotes(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u',' || c == u'"' || c == u'\r' || c == u'\n';
    });
}

bool IsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

TCsvWriter::TCsvWriter(QIODevice &out, TEncoding encoding)
    : FOut(out), FEncoding(encoding)
{
    // The extra 4096 characters give room for the line that crosses kFlushChars before
    // FlushWhenFull empties the buffer.
    FPending.reserve(kFlushChars + 4096);
}

QString TCsvWriter::CellField(QStringView text)
{
    if (!NeedsQuotes(text))
        return text.toString() + u',';
    QString quoted = text.toString();
    // Quotes are doubled inside the wrapping ones: a"b becomes "a""b", with its trailing comma.
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + QStringLiteral("\",");
}

void TCsvWriter::AppendField(QString &line, QStringView text)
{
    if (NeedsQuotes(text))
        line += CellField(text);
    else {
        line += text;
        line += u',';
    }
}

void TCsvWriter::AppendLineEnd(QString &line)
{
    line += QStringLiteral("\r\n");
}

void TCsvWriter::AddCell(QStringView text)
{
    AppendField(FPending, text);
}

void TCsvWriter::EndLine()
{
    AppendLineEnd(FPending);
    FlushWhenFull();
}

void TCsvWriter::AddLines(QStringView lines)
{
    FPending += lines;
    FlushWhenFull();
}

void TCsvWriter::AddBytes(const QByteArray &lines)
{
    // Flushing first keeps the buffered text ahead of these bytes in the file.
    Flush();
    Write(lines);
}

void TCsvWriter::FlushWhenFull()
{
    if (FPending.size() >= kFlushChars)
        Flush();
}

void TCsvWriter::Flush()
{
    if (FPending.isEmpty())
        return;
    QByteArray bytes;
    if (IsAscii(FPending))
        bytes = FPending.toLatin1(); // the same bytes in either encoding, and far quicker
    else if (FEncoding == TEncoding::Gbk)
        bytes = GbkFromString(FPending);
    else
        bytes = FPending.toUtf8();
    FPending.resize(0); // keeps the buffer for the next piece
    Write(bytes);
}

void TCsvWriter::Write(const QByteArray &bytes)
{
    // A short write counts as a failure, the same as an error.
    if (FOut.write(bytes) != bytes.size())
        throw ELogFileError(QStringLiteral("Cannot write the file. %1").arg(FOut.errorString()));
}
