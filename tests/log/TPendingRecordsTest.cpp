// The records a log holds while its file does not take them: kept in
// order, bounded, and reported once per file and once at the recovery.
#include "log/TDataLog.h"
#include "log/TEventLog.h"
#include "log/TPendingRecords.h"
#include "support/LogFileFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A file that takes records only while `Open` is true; the path it reports
// is the record's "month" (its value divided by 100).
struct FakeFile {
    bool Open = true;
    std::vector<int> Written;
    std::vector<std::string> Notices;

    TWriteOutcome Write(int rec)
    {
        const QString path = QString::number(rec / 100);
        if (!Open)
            return {false, path, QStringLiteral("No space left on device")};
        Written.push_back(rec);
        return {true, path, {}};
    }
    TLogWriteListener Listener()
    {
        return [this](const TLogWriteNotice &n) {
            Notices.push_back(n.Recovered ? "recovered " + std::to_string(n.Written) + " dropped " + std::to_string(n.Dropped)
                                          : "failed " + n.Path.toStdString() + ": " + n.Error.toStdString());
        };
    }
};

TEST(TPendingRecords, HeldRecordsGoFirstInOrderAndAFailureIsReportedOnceUntilTheRecovery)
{
    FakeFile file;
    TPendingRecords<int> pending(100, [&file](int rec) { return file.Write(rec); });
    pending.SetListener(file.Listener());
    EXPECT_TRUE(pending.Add(1));
    file.Open = false;
    EXPECT_FALSE(pending.Add(2));
    EXPECT_FALSE(pending.Add(3));
    EXPECT_FALSE(pending.Retry());
    EXPECT_FALSE(pending.Add(104)); // another file, behind the held ones
    EXPECT_EQ(pending.Pending(), 3u);
    EXPECT_TRUE(pending.Status().Failing);
    file.Open = true;
    EXPECT_TRUE(pending.Add(105));
    EXPECT_EQ(file.Written, (std::vector<int>{1, 2, 3, 104, 105}));
    EXPECT_EQ(pending.Pending(), 0u);
    EXPECT_EQ(pending.Status().Errors, 3u);
    EXPECT_FALSE(pending.Status().Failing);
    // A later failure is news again.
    file.Open = false;
    EXPECT_FALSE(pending.Add(206));
    EXPECT_FALSE(pending.Add(207));
    file.Open = true;
    EXPECT_TRUE(pending.Retry());
    EXPECT_EQ(file.Notices, (std::vector<std::string>{"failed 0: No space left on device", "recovered 3 dropped 0",
                                                      "failed 2: No space left on device", "recovered 2 dropped 0"}));
}

TEST(TPendingRecords, BeyondItsBoundsTheOldestAreDroppedAndCounted)
{
    struct Row {
        const char *what;
        std::size_t capacity;
        int tooOldAfter; // 0: no age limit
        std::vector<int> added;
        std::vector<int> kept;
    };
    const Row rows[] = {
        {"count", 3, 0, {1, 2, 3, 4, 5}, {3, 4, 5}},
        {"within count", 5, 0, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {"age", 100, 10, {1, 5, 11, 12, 30}, {30}},
        {"age at the limit kept", 100, 10, {1, 5, 11}, {1, 5, 11}},
        {"age and count", 2, 10, {1, 2, 3, 4}, {3, 4}},
    };
    for (const Row &row : rows) {
        FakeFile file;
        file.Open = false;
        typename TPendingRecords<int>::TTooOld tooOld;
        if (row.tooOldAfter > 0)
            tooOld = [limit = row.tooOldAfter](int oldest, int newest) { return newest - oldest > limit; };
        TPendingRecords<int> pending(row.capacity, [&file](int rec) { return file.Write(rec); }, tooOld);
        pending.SetListener(file.Listener());
        for (int rec : row.added)
            pending.Add(rec);
        EXPECT_EQ(pending.Held(), row.kept) << row.what;
        EXPECT_EQ(pending.Status().Dropped, row.added.size() - row.kept.size()) << row.what;
        file.Open = true;
        EXPECT_TRUE(pending.Retry()) << row.what;
        EXPECT_EQ(file.Written, row.kept) << row.what;
        EXPECT_EQ(file.Notices.back(), "recovered " + std::to_string(row.kept.size()) + " dropped "
                                           + std::to_string(row.added.size() - row.kept.size()))
            << row.what;
    }
}

// The logs' own bounds: every event the live file can hold, and an hour of
// samples, whatever the number of units.
TEST(TPendingRecords, TheLogsHoldAFullEventFileAndAnHourOfSamples)
{
    const std::string dir = "/proc/orvan-cannot-be-made"; // no directory can be created here
    TEventLog events(QString::fromStdString(dir), QStringLiteral("EventLog.dat"), QString::fromStdString(dir));
    for (int i = 0; i < TEventLog::kMaxRecords + 7; ++i)
        events.AppendEvent(Event(39873.5, 1, kEventKindAlarm, i, kAlarmOccurred));
    EXPECT_EQ(events.PendingCount(), static_cast<std::size_t>(TEventLog::kMaxRecords));
    EXPECT_EQ(events.WriteStatus().Dropped, 7u);
    EXPECT_EQ(events.PendingEvents().front().Code, 7);

    TDataLog data(QString::fromStdString(dir));
    const TDateTime start = At(2026, 3, 1, 12, 0, 0);
    for (int second = 0; second <= 3600; second += 5)
        for (std::uint8_t addr = 1; addr <= 32; ++addr)
            data.AppendRecord(Sample(start + second / 86400.0, addr));
    EXPECT_EQ(data.PendingCount(), 721u * 32);
    EXPECT_EQ(data.WriteStatus().Dropped, 0u);
    data.AppendRecord(Sample(start + 3605 / 86400.0, 1));
    EXPECT_EQ(data.WriteStatus().Dropped, 32u); // the first round is more than an hour older
}

} // namespace
