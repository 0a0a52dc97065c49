/*
 * Keeps local copies of a remote unit's logs, fetched through TOrvandClient, in a private record
 * directory. FetchDataLog splits a time span into calendar months and fetches them one after
 * another, each reply starting the next; FetchEvents rebuilds the event log file from a JSON list.
 * Only one fetch runs at a time: starting one cancels the last, and Finish ends each, deleting the
 * files of a failed or cancelled fetch. Every file written is listed in FWritten and deleted when
 * the cache is destroyed.
 */
#include "service/TConsoleLogCache.h"

#include "app/TAppPaths.h"
#include "log/LogPeriod.h"
#include "log/TEventLog.h"
#include "log/TRecFilter.h"
#include "service/TOrvandClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cmath>

namespace {

// TDateTime counts days, so one second is 1/86400 of one.
constexpr double kSecond = 1.0 / 86400;

// A month of a full bus sampled every minute is 1.44 GB: a runtime
// directory with less room than this (a tmpfs is often a tenth of the
// memory) leaves the copy to the cache directory on disk.
constexpr qint64 kRuntimeRoomNeeded = qint64{2} << 30;

// orvand takes stamps to the second; the ends are widened to whole seconds
// so nothing of the period is left out.
QString StampAtOrBefore(TDateTime value)
{
    // Rounds down: 10:00:00.4 gives 10:00:00.
    return FormatDateTime(TruncateToSecond(value));
}

QString StampAtOrAfter(TDateTime value)
{
    const TDateTime whole = TruncateToSecond(value);
    // Rounds up: 10:00:00.4 gives 10:00:01, while an exact second stays as it is.
    return FormatDateTime(whole < value ? whole + kSecond : whole);
}

QString SummaryPathOf(const QString &monthFile)
{
    // The last four characters, extension and dot, are replaced by ".sum".
    return monthFile.left(monthFile.size() - 4) + QStringLiteral(".sum");
}

void MakePrivateDir(const QString &base, const QStringList &levels)
{
    QString path = base;
    for (const QString &level : levels) {
        path += QLatin1Char('/') + level;
        // Each level is created and made owner-only in turn, so every directory along the path is
        // private, not only the last; base itself is left as it is.
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

} // namespace

TConsoleLogCache::TConsoleLogCache(std::unique_ptr<TOrvandClient> client, QString recordDir, QObject *parent)
    : QObject(parent), FClient(std::move(client)), FRecordDir(std::move(recordDir))
{
    // The trailing slash lets paths be joined by appending.
    if (!FRecordDir.endsWith(QLatin1Char('/')))
        FRecordDir += QLatin1Char('/');
    QDir().mkpath(FRecordDir);
    QFile::setPermissions(FRecordDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Its backups would only be copies of the copy: clearing is orvand's.
    FEventLog = std::make_unique<TEventLog>(FRecordDir, QLatin1String(kEventLogFileName), FRecordDir);
    // Listed so that the destructor deletes the event log as well.
    FWritten << FEventLog->LogPath();
}

TConsoleLogCache::~TConsoleLogCache()
{
    // Transfers are stopped before their files are deleted.
    FClient->CancelTransfers();
    RemoveFiles(FWritten);
}

QString TConsoleLogCache::RecordDirFor(const QString &hostText, QString base)
{
    QString host = hostText;
    // A host text like [::1]:8080 becomes the directory name __1_8080.
    host.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    host.replace(QLatin1Char(':'), QLatin1Char('_'));
    if (base.isEmpty()) {
        base = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // The runtime directory is used only when it is set, is a directory and has 2 GiB free;
        // otherwise the cache location is used.
        if (base.isEmpty() || !QFileInfo(base).isDir() || QStorageInfo(base).bytesAvailable() < kRuntimeRoomNeeded)
            base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    }
    const QStringList levels{QStringLiteral("orvan"), QStringLiteral("console"), host, QStringLiteral("Record")};
    MakePrivateDir(base, levels);
    return base + QLatin1Char('/') + levels.join(QLatin1Char('/')) + QLatin1Char('/');
}

QString TConsoleLogCache::HostText() const
{
    const QUrl &base = FClient->Base();
    // With no port in the URL, 443 is used for https and 80 for anything else.
    return QStringLiteral("%1:%2").arg(base.host()).arg(base.port(base.scheme() == QLatin1String("https") ? 443 : 80));
}

QString TConsoleLogCache::Failure(const QString &error, const QString &message)
{
    // Both parts give "message (error)"; without a message the error alone.
    return message.isEmpty() ? error : QStringLiteral("%1 (%2)").arg(message, error);
}

std::vector<TConsoleLogCache::TMonthPart> TConsoleLogCache::MonthParts(const QString &recordDir, TDateTime from,
                                                                       TDateTime to)
{
    std::vector<TMonthPart> parts;
    // A non-finite end, or `to` not after `from`, gives no parts.
    if (!std::isfinite(from) || !std::isfinite(to) || !(to > from))
        return parts;
    const QDate first = DecodeDateTime(from).Date;
    // From 15 Jan 12:00 to 3 Mar: January from `from` to 1 Feb, February whole, and March from 1
    // Mar to `to`; April starts after `to` and ends the loop. With `to` at exactly 1 Mar, March
    // gives no part.
    for (QDate month(first.year(), first.month(), 1);; month = month.addMonths(1)) {
        const TDateTime start = EncodeDateTime(month, QTime(0, 0));
        if (start >= to)
            break;
        const TDateTime end = EncodeDateTime(month.addMonths(1), QTime(0, 0));
        parts.push_back({TRecFilter::MonthFilePath(recordDir, month.year(), month.month()), std::max(from, start),
                         std::min(to, end)});
    }
    return parts;
}

void TConsoleLogCache::FetchDataLog(TDateTime from, TDateTime to, int address, TDone done)
{
    // Cancel drops the earlier fetch's callback without calling it.
    Cancel();
    FBusy = true;
    FDone = std::move(done);
    FMonths = MonthParts(FRecordDir, from, to);
    FNextMonth = 0;
    FWriting.clear();
    for (const TMonthPart &part : FMonths) {
        // The old copy goes first, so a month is never held twice (in a
        // tmpfs, twice in memory); its summary would describe other records.
        QFile::remove(part.Path);
        QFile::remove(SummaryPathOf(part.Path));
        // Both files are in FWriting, so a failure removes the month and its summary.
        FWriting << part.Path << SummaryPathOf(part.Path);
    }
    // FWritten gathers files across fetches, each path once.
    FWritten << FWriting;
    FWritten.removeDuplicates();
    FetchNextMonth(address);
}

void TConsoleLogCache::FetchNextMonth(int address)
{
    if (FNextMonth >= FMonths.size()) {
        Finish(QString());
        return;
    }
    const TMonthPart &part = FMonths[FNextMonth];
    // The next month is requested only from this reply, so one transfer runs at a time; a failed
    // month ends the chain, and Finish removes every month of this fetch, those already done
    // included.
    FClient->ReadDataLog(StampAtOrBefore(part.From), StampAtOrAfter(part.To), address, part.Path,
                         [this, address](const TOrvandReply &reply) {
        if (!reply.Ok) {
            Finish(Failure(reply.Error, reply.Message));
            return;
        }
        ++FNextMonth;
        // Progress as months done and months in all.
        emit monthFetched(static_cast<int>(FNextMonth), static_cast<int>(FMonths.size()));
        FetchNextMonth(address);
    });
}

void TConsoleLogCache::FetchEvents(TDone done)
{
    Cancel();
    FBusy = true;
    FDone = std::move(done);
    FWriting = QStringList{FEventLog->LogPath()};
    FClient->ReadEvents(QString(), QString(), [this](const TOrvandReply &reply) {
        if (!reply.Ok) {
            Finish(Failure(reply.Error, reply.Message));
            return;
        }
        const QJsonArray events = reply.Body.value(QLatin1String("events")).toArray();
        QByteArray bytes;
        // Each record takes kSize bytes; events that EventFromJson rejects are skipped, not
        // treated as errors.
        bytes.reserve(events.size() * TEventRec::kSize);
        for (const QJsonValue &event : events) {
            const std::optional<TEventRec> rec = EventFromJson(event.toObject());
            if (!rec)
                continue;
            const qsizetype at = bytes.size();
            bytes.resize(at + TEventRec::kSize);
            rec->WriteTo(reinterpret_cast<std::uint8_t *>(bytes.data() + at));
        }
        // QSaveFile replaces the file only on commit; on failure Finish still removes the log
        // path, since it is in FWriting.
        QSaveFile file(FEventLog->LogPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            Finish(QStringLiteral("%1: %2").arg(FEventLog->LogPath(), file.errorString()));
            return;
        }
        Finish(QString());
    });
}

void TConsoleLogCache::Cancel()
{
    // Does nothing when no fetch is running; FDone is cleared first, so the cancelled fetch's
    // callback is never called.
    if (!FBusy)
        return;
    FClient->CancelTransfers();
    FDone = nullptr;
    Finish(QStringLiteral("cancelled"));
}

void TConsoleLogCache::Finish(const QString &error)
{
    if (!error.isEmpty())
        RemoveFiles(FWriting);
    FWriting.clear();
    FMonths.clear();
    FBusy = false;
    // FDone is cleared before the call, so a callback that starts a new fetch keeps its new FDone.
    if (TDone done = std::exchange(FDone, nullptr))
        done(error);
}

void TConsoleLogCache::RemoveFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        QFile::remove(path);
}

void TConsoleLogCache::NoteLiveEvent()
{
    FEventLog->MarkNewRecord();
}

std::optional<TEventRec> TConsoleLogCache::EventFromJson(const QJsonObject &event)
{
    const std::optional<TDateTime> time = ParseLogStamp(event.value(QLatin1String("time")).toString(), false);
    const int address = event.value(QLatin1String("address")).toInt(-1);
    // The time has to parse and the address has to be within 0 to 255; a missing address reads as
    // -1 and rejects the event.
    if (!time || address < 0 || address > 255)
        return std::nullopt;
    TEventRec rec;
    rec.Time = *time;
    rec.Addr = static_cast<std::uint8_t>(address);
    // Kind and flag are narrowed to 8 bits; a missing flag becomes kFlagNone.
    rec.Kind = static_cast<std::uint8_t>(event.value(QLatin1String("kind")).toInt());
    rec.Code = event.value(QLatin1String("code")).toInt();
    rec.Flag = static_cast<std::uint8_t>(event.value(QLatin1String("flag")).toInt(kFlagNone));
    return rec;
}
