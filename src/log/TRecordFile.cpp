/*
 * Implements TRecordFile with a fresh QFile in each call, so no handle stays open between calls.
 * Count and Append both run EnsureExists first, so the directory and file appear on first use.
 * Append turns every failure, including a thrown ELogFileError, into false plus a message.
 */
#include "log/TRecordFile.h"

#include <QDir>
#include <QFileInfo>

TRecordFile::TRecordFile(QString path, int recordSize)
    : FPath(std::move(path)), FRecordSize(recordSize)
{
}

void TRecordFile::EnsureExists() const
{
    const QString dir = QFileInfo(FPath).absolutePath();
    // mkpath also succeeds when the directory already exists, so this throws only when it cannot
    // be made.
    if (!QDir().mkpath(dir))
        throw ELogFileError(QStringLiteral("Cannot create directory \"%1\".").arg(dir));
    if (QFileInfo::exists(FPath))
        return;
    QFile file(FPath);
    // Opening WriteOnly creates the empty file; the QFile closes it when it leaves scope.
    if (!file.open(QIODevice::WriteOnly))
        throw ELogFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(FPath, file.errorString()));
}

qint64 TRecordFile::Count() const
{
    EnsureExists();
    const QFileInfo info(FPath);
    if (info.isDir())
        throw ELogFileError(QStringLiteral("Cannot open file \"%1\".").arg(FPath));
    // Integer division drops a partial tail: 100 bytes with 48-byte records counts 2.
    return info.size() / FRecordSize;
}

bool TRecordFile::Append(const std::uint8_t *record, QString *error) const
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    qint64 at = 0;
    try {
        // With 100 bytes on disk this gives 96, so the 4 stray bytes are written over.
        at = Count() * FRecordSize;
    } catch (const ELogFileError &e) {
        return fail(QString::fromStdString(e.what()));
    }
    QFile file(FPath);
    // ReadWrite rather than Append, so the write can start before the true end of the file.
    if (!file.open(QIODevice::ReadWrite))
        return fail(file.errorString());
    if (!file.seek(at))
        return fail(file.errorString());
    if (file.write(reinterpret_cast<const char *>(record), FRecordSize) != FRecordSize)
        return fail(file.errorString());
    if (!file.flush())
        return fail(file.errorString());
    return true;
}

void TRecordFile::Truncate() const
{
    QFile file(FPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ELogFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(FPath, file.errorString()));
}
