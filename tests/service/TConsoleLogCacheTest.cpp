/*
 * Checks the console's cache of orvand's logs. It covers how a requested period is cut into one
 * part per month file, and how an event in orvand's JSON turns back into a record. It also covers
 * what is left on disk when a fetch fails or is cancelled. Fetches go through a TOrvandClient
 * aimed at a loopback port, either closed or held by a server that never answers, and the callback
 * is awaited with WaitUntil.
 */
#include "service/TConsoleLogCache.h"

#include "log/TEventLog.h"
#include "log/TRecFilter.h"
#include "model/TDeviceList.h"
#include "service/DeviceJson.h"
#include "service/TOrvandClient.h"
#include "support/EventWait.h"
#include "support/FileBytes.h"
#include "support/LoopbackPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Only whole hours are built; minutes and seconds are always zero.
TDateTime At(int year, int month, int day, int hour = 0)
{
    return EncodeDateTime(QDate(year, month, day), QTime(hour, 0));
}

} // namespace

TEST(TConsoleLogCache, APeriodIsAskedForMonthByMonthIntoEachMonthsFile)
{
    struct Part {
        const char *file;
        TDateTime from;
        TDateTime to;
    };
    const struct {
        const char *what;
        TDateTime from;
        TDateTime to;
        std::vector<Part> parts;
    } cases[] = {
        {"a day", At(2026, 3, 4), At(2026, 3, 5), {{"DataLog2026_03.dat", At(2026, 3, 4), At(2026, 3, 5)}}},
        {"a whole month, not the next one", At(2026, 3, 1), At(2026, 4, 1),
         {{"DataLog2026_03.dat", At(2026, 3, 1), At(2026, 4, 1)}}},
        {"a week over a month's end", At(2026, 2, 26), At(2026, 3, 5),
         {{"DataLog2026_02.dat", At(2026, 2, 26), At(2026, 3, 1)}, {"DataLog2026_03.dat", At(2026, 3, 1), At(2026, 3, 5)}}},
        {"over a year's end", At(2025, 12, 31, 12), At(2026, 1, 1, 12),
         {{"DataLog2025_12.dat", At(2025, 12, 31, 12), At(2026, 1, 1)}, {"DataLog2026_01.dat", At(2026, 1, 1), At(2026, 1, 1, 12)}}},
        {"an empty period", At(2026, 3, 4), At(2026, 3, 4), {}},
    };
    for (const auto &c : cases) {
        // The cases fix the rule: each part runs from the later of the period start and the month
        // start to the earlier of the period end and the next month start. For example, Feb 26 to
        // Mar 5 gives Feb 26 to Mar 1 in the February file and Mar 1 to Mar 5 in the March file.
        // An end exactly on a month start adds no part for the next month, and an empty period
        // gives no parts.
        const std::vector<TConsoleLogCache::TMonthPart> parts = TConsoleLogCache::MonthParts(QStringLiteral("/r/"), c.from, c.to);
        ASSERT_EQ(parts.size(), c.parts.size()) << c.what;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].Path, QStringLiteral("/r/") + QLatin1String(c.parts[i].file)) << c.what;
            EXPECT_EQ(parts[i].From, c.parts[i].from) << c.what;
            EXPECT_EQ(parts[i].To, c.parts[i].to) << c.what;
        }
    }
}

// What orvand's JSON says of an event comes back as the record, to the
// second; the status words are not part of it.
TEST(TConsoleLogCache, AnEventOfOrvandsJsonIsTheRecordItWasMadeOf)
{
    TDeviceList devices;
    // The first record lies 12.5 s past the hour, so the round trip must drop the half second. The
    // same alarm appears once occurring and once cleared, so both flags must survive.
    const TEventRec records[] = {
        {At(2026, 5, 6, 7) + 12.5 / 86400, 3, kEventKindEvent, kEventCommLost, kFlagNone, {}},
        {At(2026, 5, 6, 8), 17, kEventKindAlarm, 9, kAlarmOccurred, {}},
        {At(2026, 5, 6, 9), 17, kEventKindAlarm, 9, kAlarmCleared, {}},
        {At(2026, 5, 6, 10), 0, kEventKindEvent, kEventSoftwareOpen, kFlagNone, {}},
    };
    for (const TEventRec &rec : records) {
        const QJsonObject json = EventJsonObject(rec, devices);
        ASSERT_FALSE(json.isEmpty());
        const std::optional<TEventRec> back = TConsoleLogCache::EventFromJson(json);
        ASSERT_TRUE(back.has_value()) << FormatDateTime(rec.Time).toStdString();
        TEventRec expected = rec;
        // The JSON carries whole seconds, so the original time is truncated before comparing, with
        // a tolerance of 1e-9.
        expected.Time = TruncateToSecond(rec.Time);
        EXPECT_NEAR(back->Time, expected.Time, 1e-9);
        EXPECT_EQ(back->Addr, expected.Addr);
        EXPECT_EQ(back->Kind, expected.Kind);
        EXPECT_EQ(back->Code, expected.Code);
        EXPECT_EQ(back->Flag, expected.Flag);
    }
    // Objects missing fields, or carrying address 300, give no record.
    EXPECT_FALSE(TConsoleLogCache::EventFromJson(QJsonObject{{"address", 1}, {"code", 18}}));
    EXPECT_FALSE(TConsoleLogCache::EventFromJson(QJsonObject{{"time", "2026-05-06 07:00:00"}, {"address", 300}}));
}

// An orvand that cannot be reached leaves no copy of before to be shown.
TEST(TConsoleLogCache, AFailedFetchRemovesTheCopyItWouldHaveReplaced)
{
    QTemporaryDir dir;
    // No one listens on this port, so every request is refused at once.
    const quint16 closedPort = FreeLoopbackPort();
    TConsoleLogCache cache(std::make_unique<TOrvandClient>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort))),
                           dir.filePath(QStringLiteral("Record")));
    const QString month = TRecFilter::MonthFilePath(cache.RecordDir(), 2026, 3);
    // Non-empty copies from before sit in the March data file and the event log, so anything left
    // behind would be visible.
    WriteFileBytes(month, QByteArray(128 * 3, '\1'));
    WriteFileBytes(cache.EventLog().LogPath(), QByteArray(48 * 2, '\1'));

    std::optional<QString> dataError;
    cache.FetchDataLog(At(2026, 3, 4), At(2026, 3, 5), 0, [&](const QString &error) { dataError = error; });
    ASSERT_TRUE(WaitUntil([&] { return dataError.has_value(); }, 10000));
    EXPECT_FALSE(dataError->isEmpty());
    // The failed fetch must delete the month file instead of leaving the old copy in place.
    EXPECT_FALSE(QFile::exists(month));

    std::optional<QString> eventError;
    cache.FetchEvents([&](const QString &error) { eventError = error; });
    ASSERT_TRUE(WaitUntil([&] { return eventError.has_value(); }, 10000));
    EXPECT_FALSE(eventError->isEmpty());
    // The event log is emptied the same way when its fetch fails.
    EXPECT_EQ(cache.EventLog().RecordCount(), 0);
}

// Cancel leaves nothing half written behind and no answer to come.
TEST(TConsoleLogCache, ACancelledFetchEndsWithoutAnAnswerOrAFile)
{
    QTemporaryDir dir;
    QTcpServer silent; // takes the request and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TConsoleLogCache cache(std::make_unique<TOrvandClient>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()))),
                           dir.filePath(QStringLiteral("Record")));
    const QString month = TRecFilter::MonthFilePath(cache.RecordDir(), 2026, 3);
    WriteFileBytes(month, QByteArray(128 * 3, '\1'));

    bool answered = false;
    cache.FetchDataLog(At(2026, 3, 4), At(2026, 3, 5), 2, [&](const QString &) { answered = true; });
    ASSERT_TRUE(cache.Busy());
    // Cancel only once the server has taken the connection, so a request is really in flight.
    ASSERT_TRUE(WaitUntil([&] { return silent.hasPendingConnections(); }, 10000));
    cache.Cancel();
    // One pass of the event loop gives any queued completion a chance to run; the callback must
    // still not be called.
    QCoreApplication::processEvents();
    EXPECT_FALSE(cache.Busy());
    EXPECT_FALSE(answered);
    // Not even the old March file remains in the record directory.
    EXPECT_EQ(QDir(cache.RecordDir()).entryList(QDir::Files), QStringList());
}
