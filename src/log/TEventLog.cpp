/*
 * Keeps the event log as one file of fixed-size records. AppendEvent hands each record to a
 * pending queue whose writer, WriteToFile, first rotates a full file into a numbered backup and
 * then appends; a record that cannot be written is held for RetryPending. Observers hear every
 * event, whether written or held. ClearLog copies the file to the next free manual backup name
 * before emptying it.
 */
#include "log/TEventLog.h"

#include "model/TUpsInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

static_assert(std::tuple_size_v<decltype(TEventRec::StatusWords)> == kStatusBlockSize);

TEventLog::TEventLog(const QString &logDir, const QString &logFileName, const QString &backupDir,
                     TClock clock)
    : FLogDir(logDir),
      FLogFileName(logFileName),
      FLogPath(QDir(logDir).filePath(logFileName)),
      FBackupDir(backupDir),
      FClock(std::move(clock)),
      FFile(FLogPath, TEventRec::kSize),
      FPending(kMaxRecords, [this](const TEventRec &rec) { return WriteToFile(rec); })
{
}

int TEventLog::RecordCount() const
{
    return static_cast<int>(FFile.Count());
}

TWriteOutcome TEventLog::WriteToFile(const TEventRec &rec)
{
    TWriteOutcome outcome{false, FLogPath, {}};
    try {
        // A false RotateLog is ignored here: the append still goes ahead, so the live file grows
        // past kMaxRecords until a later rotation succeeds.
        if (RecordCount() >= kMaxRecords)
            RotateLog();
    } catch (const ELogFileError &error) {
        outcome.Error = QString::fromStdString(error.what());
        return outcome;
    }
    std::uint8_t bytes[TEventRec::kSize];
    rec.WriteTo(bytes);
    outcome.Ok = FFile.Append(bytes, &outcome.Error);
    // FNewRecord is set only after a successful append.
    if (outcome.Ok)
        FNewRecord = 255;
    return outcome;
}

bool TEventLog::RetryPending()
{
    return FPending.Retry();
}

bool TEventLog::AppendEvent(const TEventRec &rec)
{
    const bool written = FPending.Add(rec);
    // A copy: an observer may remove itself while it is called.
    const auto observers = FObservers;
    for (const auto &entry : observers)
        entry.second(rec);
    return written;
}

int TEventLog::AddObserver(TObserver observer)
{
    // Ids only increase within this object, so removing one observer never hits another that came
    // later.
    const int id = FNextObserverId++;
    FObservers.emplace_back(id, std::move(observer));
    return id;
}

void TEventLog::RemoveObserver(int id)
{
    std::erase_if(FObservers, [id](const auto &entry) { return entry.first == id; });
}

QString TEventLog::AutoBackupName(int number)
{
    // Three digits, zero-padded: 7 gives EventLog_007.dat.
    return QStringLiteral("EventLog_%1.dat").arg(number, 3, 10, QLatin1Char('0'));
}

QString TEventLog::ManualBackupName(int number)
{
    return QStringLiteral("EventLog%1.dat").arg(number);
}

QString TEventLog::NextAutoBackupPath() const
{
    const QDir dir(FBackupDir);
    // The first free name counting from 0 wins; once all kAutoBackupNames exist the result is
    // empty and rotation is refused.
    for (int i = 0; i < kAutoBackupNames; ++i) {
        const QString candidate = dir.filePath(AutoBackupName(i));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

QString TEventLog::NextManualBackupPath() const
{
    const QDir dir(FBackupDir);
    // No upper limit: with EventLog1.dat and EventLog2.dat present the loop returns EventLog3.dat.
    for (int n = 1;; ++n) {
        const QString candidate = dir.filePath(ManualBackupName(n));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool TEventLog::RotateLog()
{
    // Losing the full file's records would be worse than a live file that
    // outgrows its limit, so nothing is emptied unless the copy is safe.
    if (!QDir().mkpath(FBackupDir))
        return false;
    const QString backup = NextAutoBackupPath();
    if (backup.isEmpty() || !QFile::copy(FLogPath, backup))
        return false;
    try {
        FFile.Truncate();
    } catch (const ELogFileError &) {
        return false;
    }
    return true;
}

void TEventLog::ClearLog()
{
    if (!QDir().mkpath(FBackupDir))
        throw ELogFileError(QStringLiteral("Cannot create directory \"%1\".").arg(FBackupDir));
    const QString backup = NextManualBackupPath();
    // An empty log is truncated without a copy, but the backup directory must still be creatable.
    if (RecordCount() > 0 && !QFile::copy(FLogPath, backup))
        throw ELogFileError(QStringLiteral("Cannot copy \"%1\" to \"%2\"; the event log was not cleared.")
                                .arg(FLogPath, backup));
    FFile.Truncate();
}

void TEventLog::LogSoftwareEvent(int which)
{
    // Only 0 (opened) and 1 (closed) are logged; any other value writes nothing and tells no
    // observer.
    if (which != 0 && which != 1)
        return;
    TEventRec rec;
    rec.Time = Now();
    rec.Addr = 0;
    rec.Kind = kEventKindEvent;
    rec.Code = which == 0 ? kEventSoftwareOpen : kEventSoftwareClosed;
    rec.Flag = kFlagNone;
    AppendEvent(rec);
}

void TEventLog::LogDeviceEvent(int type, const TUpsInfo &info)
{
    TEventRec rec;
    // Types 2 to 6 set kind and code; any other type returns before a record is built.
    switch (type) {
    case 2: rec.Kind = kEventKindEvent; rec.Code = kEventCommUpbuilt; break;
    case 3: rec.Kind = kEventKindEvent; rec.Code = kEventCommLost; break;
    case 4: rec.Kind = kEventKindEvent; rec.Code = kEventCommRecovered; break;
    case 5: rec.Kind = kEventKindEvent; rec.Code = kEventCommError; break;
    case 6: rec.Kind = kEventKindState; rec.Code = info.State; break;
    default: return;
    }
    rec.Time = Now();
    rec.Addr = info.Addr;
    rec.Flag = kFlagNone;
    // Device events carry the unit's status block; software events do not fill it.
    WriteStatusBlock(info, rec.StatusWords.data());
    AppendEvent(rec);
}

std::vector<TEventRec> TEventLog::ReadAllEvents() const
{
    return ReadEventFile(FLogPath);
}

std::vector<TEventRec> TEventLog::ReadEventFile(const QString &path)
{
    return TRecordFile::ReadAll<TEventRec>(path);
}
