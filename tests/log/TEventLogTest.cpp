/*
 * Exercises the event log's record file: the 48-byte record layout, appends and read-back, the
 * NewRecord flag, rotation of a full file into the first free numbered backup, clearing into the
 * next manual backup, and how failures surface. Most tests run on a TempEventLog whose directories
 * start out absent. Helpers write raw record files or empty placeholder files first, so each test
 * controls the file sizes and which backup names are taken. A record that the file cannot take is
 * held, as PendingCount shows.
 */
#include "log/TEventLog.h"

#include "model/TUpsInfo.h"
#include "model/UpsInfoRules.h"
#include "support/TempEventLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Builds an alarm with a fixed time and address, so two records made with the same code and flag
// compare equal; the tests rely on this to check what was read back.
TEventRec Alarm(std::int32_t code, std::uint8_t flag = kAlarmOccurred)
{
    TEventRec rec;
    rec.Time = 39873.25;
    rec.Addr = 3;
    rec.Kind = kEventKindAlarm;
    rec.Code = code;
    rec.Flag = flag;
    return rec;
}

// Writes `count` alarm records coded 0, 1, 2, ... followed by `tail` stray bytes.
void WriteLogFile(const QString &path, int count, int tail = 0)
{
    // The parent directory is made here because the log creates nothing until it is first used.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Every byte starts as 0x5A, so the `tail` bytes after the last record stay filler and form a
    // partial record shorter than kSize.
    QByteArray bytes(count * TEventRec::kSize + tail, '\x5A');
    for (int i = 0; i < count; ++i)
        Alarm(i).WriteTo(reinterpret_cast<std::uint8_t *>(bytes.data()) + i * TEventRec::kSize);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Creates an empty file at `path`, used to mark a backup name as taken or to put a file where a
// directory is expected.
void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

qint64 FileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// Store must be declared before Log, since Log is bound to Store.Log when the fixture is built.
struct EventLogTest : ::testing::Test {
    TempEventLog Store;
    TEventLog &Log = Store.Log;

    // Path of a named file in the store's backup directory, which may not exist yet.
    QString Backup(const QString &name) const { return QDir(Store.BackupDir()).filePath(name); }
};

} // namespace

TEST(TEventRec, FortyEightLittleEndianBytes)
{
    TEventRec rec;
    rec.Time = 39873.5;
    rec.Addr = 7;
    rec.Kind = kEventKindState;
    rec.Code = -1;
    rec.Flag = kFlagNone;
    // Status words are set to 1, 2, 3, ... so each byte's position in the output is visible in the
    // hex string.
    for (std::size_t i = 0; i < rec.StatusWords.size(); ++i)
        rec.StatusWords[i] = static_cast<std::uint8_t>(i + 1);

    std::uint8_t bytes[TEventRec::kSize];
    rec.WriteTo(bytes);
    // The expected hex pins every one of the 48 bytes, and reading them back must give a record
    // equal field by field.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex(),
              QByteArray("000000003078e340" "0701" "0000" "ffffffff" "ff" "00"
                         "0102030405060708090a0b0c0d0e0f10111213141516171819" "1a" "00000000"));
    EXPECT_EQ(TEventRec::ReadFrom(bytes), rec);
}

TEST_F(EventLogTest, ConstructorTouchesNothingAndRecordCountCreatesTheFile)
{
    EXPECT_EQ(Log.LogPath(), QDir(Store.RecordDir()).filePath(QStringLiteral("EventLog.dat")));
    // The record directory is still absent after construction; RecordCount is what creates it and
    // an empty log file.
    EXPECT_FALSE(QFileInfo::exists(Store.RecordDir()));
    EXPECT_EQ(Log.RecordCount(), 0);
    EXPECT_TRUE(QFileInfo(Log.LogPath()).isFile());
    EXPECT_EQ(Log.NewRecord(), 0);
}

TEST_F(EventLogTest, AppendedRecordsReadBackInOrderAndSetNewRecord)
{
    ASSERT_TRUE(Log.AppendEvent(Alarm(40)));
    // An append raises NewRecord to 255; ResetNewRecord puts it back to 0, and the later appends
    // raise it again, as the last check shows.
    EXPECT_EQ(Log.NewRecord(), 255);
    Log.ResetNewRecord();
    ASSERT_TRUE(Log.AppendEvent(Alarm(40, kAlarmCleared)));
    ASSERT_TRUE(Log.AppendEvent(Alarm(40)));

    const auto records = Log.ReadAllEvents();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], Alarm(40));
    EXPECT_EQ(records[1], Alarm(40, kAlarmCleared));
    EXPECT_EQ(records[2], Alarm(40));
    EXPECT_EQ(Log.NewRecord(), 255);
}

TEST_F(EventLogTest, PartialTrailingRecordIsNotCountedAndIsOverwritten)
{
    // Five whole records plus 20 stray bytes: RecordCount rounds down to 5, and ReadAllEvents
    // ignores the fragment.
    WriteLogFile(Log.LogPath(), 5, 20);
    EXPECT_EQ(Log.RecordCount(), 5);
    EXPECT_EQ(Log.ReadAllEvents().size(), 5u);

    ASSERT_TRUE(Log.AppendEvent(Alarm(99)));
    // The new record is written at offset 5 * kSize, covering the 20 stray bytes, so the file ends
    // at exactly 6 * kSize.
    EXPECT_EQ(FileSize(Log.LogPath()), 6 * TEventRec::kSize);
    EXPECT_EQ(Log.ReadAllEvents().back(), Alarm(99));
}

TEST_F(EventLogTest, FullFileRotatesIntoFirstFreeBackupBeforeTheAppend)
{
    // A file of 5000 records is not yet full: the first append goes in and makes 5001 with no
    // backup. Backups 000 and 002 are taken, so 001 is the first free name.
    WriteLogFile(Log.LogPath(), 5000);
    Touch(Backup("EventLog_000.dat"));
    Touch(Backup("EventLog_002.dat"));

    ASSERT_TRUE(Log.AppendEvent(Alarm(5000)));
    EXPECT_EQ(Log.RecordCount(), 5001);
    EXPECT_FALSE(QFileInfo::exists(Backup("EventLog_001.dat")));

    // With 5001 records the next append first moves the whole file into EventLog_001.dat, codes 0
    // through 5000, then starts a fresh file holding only 7777.
    ASSERT_TRUE(Log.AppendEvent(Alarm(7777)));
    const auto backup = TEventLog::ReadEventFile(Backup("EventLog_001.dat"));
    ASSERT_EQ(backup.size(), 5001u);
    EXPECT_EQ(backup.front().Code, 0);
    EXPECT_EQ(backup.back().Code, 5000);
    const auto live = Log.ReadAllEvents();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].Code, 7777);
}

TEST_F(EventLogTest, WithoutAFreeBackupNameTheFullFileKeepsItsRecordsUntilRotationSucceeds)
{
    // Every automatic backup name is taken, so rotation has nowhere to go; the appends still
    // succeed and the live file grows past its limit to 5003 records.
    WriteLogFile(Log.LogPath(), 5001);
    for (int i = 0; i < TEventLog::kAutoBackupNames; ++i)
        Touch(Backup(TEventLog::AutoBackupName(i)));

    ASSERT_TRUE(Log.AppendEvent(Alarm(5001)));
    ASSERT_TRUE(Log.AppendEvent(Alarm(5002)));
    EXPECT_EQ(Log.RecordCount(), 5003);
    // The last name is still an empty placeholder: no taken backup is written over.
    EXPECT_EQ(FileSize(Backup("EventLog_999.dat")), 0);

    // Freeing one name in the middle lets the next append rotate all 5003 records into it, leaving
    // one record live.
    QFile::remove(Backup("EventLog_500.dat"));
    ASSERT_TRUE(Log.AppendEvent(Alarm(6000)));
    EXPECT_EQ(TEventLog::ReadEventFile(Backup("EventLog_500.dat")).size(), 5003u);
    EXPECT_EQ(Log.RecordCount(), 1);
}

TEST(EventLogRotation, UnwritableBackupDirectoryKeepsTheLiveFile)
{
    TempEventLog store;
    // Directories cannot be created under /proc, so rotation fails; the append still lands in the
    // live file, which keeps all 5002 records.
    TEventLog log(store.RecordDir(), QStringLiteral("EventLog.dat"), QStringLiteral("/proc"));
    WriteLogFile(log.LogPath(), 5001);
    ASSERT_TRUE(log.AppendEvent(Alarm(1)));
    EXPECT_EQ(log.RecordCount(), 5002);
}

TEST_F(EventLogTest, RotationCreatesAMissingBackupDirectory)
{
    // The fixture's backup directory does not exist yet; rotation makes it and writes
    // EventLog_000.dat there.
    WriteLogFile(Log.LogPath(), 5001);
    ASSERT_TRUE(Log.AppendEvent(Alarm(1)));
    EXPECT_EQ(FileSize(Backup("EventLog_000.dat")), 5001 * TEventRec::kSize);
    EXPECT_EQ(Log.RecordCount(), 1);
}

TEST_F(EventLogTest, ClearLogBacksUpIntoNextManualNumber)
{
    // Manual names 1 to 3 are taken, so ClearLog must pick 4; this numbering is separate from the
    // automatic three-digit names.
    for (int n = 1; n <= 3; ++n)
        Touch(Backup(TEventLog::ManualBackupName(n)));
    WriteLogFile(Log.LogPath(), 4);
    Log.ResetNewRecord();

    Log.ClearLog();
    EXPECT_EQ(FileSize(Backup("EventLog4.dat")), 4 * TEventRec::kSize);
    EXPECT_EQ(Log.RecordCount(), 0);
    EXPECT_EQ(Log.NewRecord(), 0);

    Log.ClearLog(); // nothing to keep: no backup, no number used up
    EXPECT_FALSE(QFileInfo::exists(Backup("EventLog5.dat")));
    EXPECT_EQ(Log.RecordCount(), 0);
}

TEST(EventLogClear, FailedBackupLeavesTheLiveFileAndReportsIt)
{
    TempEventLog store;
    // With the backup impossible, ClearLog throws and leaves the live file as it was, so no
    // records are lost.
    TEventLog log(store.RecordDir(), QStringLiteral("EventLog.dat"), QStringLiteral("/proc"));
    WriteLogFile(log.LogPath(), 3);
    EXPECT_THROW(log.ClearLog(), ELogFileError);
    EXPECT_EQ(log.RecordCount(), 3);
}

TEST_F(EventLogTest, FailedWriteReturnsFalseAndLeavesNewRecord)
{
    // The record directory must exist before the link can be placed in it.
    QDir().mkpath(Store.RecordDir());
    // Writes through this link to /dev/full fail with no space left, so AppendEvent reports
    // failure and NewRecord stays at 0.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), Log.LogPath()));
    EXPECT_FALSE(Log.AppendEvent(Alarm(1)));
    EXPECT_EQ(Log.NewRecord(), 0);
}

TEST_F(EventLogTest, UncreatableDirectoryIsAnErrorToReadersAndAHeldRecordToAppends)
{
    Touch(Store.RecordDir()); // a file where the directory should be
    // Reading with no usable directory throws ELogFileError, while AppendEvent returns false
    // without throwing and holds the record, so PendingCount is 1.
    EXPECT_THROW(Log.RecordCount(), ELogFileError);
    EXPECT_NO_THROW(EXPECT_FALSE(Log.AppendEvent(Alarm(1))));
    EXPECT_EQ(Log.PendingCount(), 1u);
}

TEST_F(EventLogTest, SoftwareAndDeviceEventsByType)
{
    TUpsInfo info;
    info.Addr = 17;
    info.State = kStateBattery;
    info.CmmState1 = 0x4000;
    info.SysAlarm = 0x0102;
    info.UpsStateCode = 9;

    // Software events -1 and 2 and device types 0, 1 and 7 are not logged: nothing is written and
    // NewRecord stays 0.
    for (int which : {-1, 2})
        Log.LogSoftwareEvent(which);
    for (int type : {0, 1, 7})
        Log.LogDeviceEvent(type, info);
    EXPECT_EQ(Log.RecordCount(), 0);
    EXPECT_EQ(Log.NewRecord(), 0);

    // Software 0 and 1 give the open and closed events with address 0; device types 2 to 5 give
    // the four communication events and type 6 a state record coded with info.State, all with the
    // unit's address 17.
    Log.LogSoftwareEvent(0);
    for (int type : {2, 3, 4, 5, 6})
        Log.LogDeviceEvent(type, info);
    Log.LogSoftwareEvent(1);

    struct Expected {
        std::uint8_t Addr, Kind;
        std::int32_t Code;
    } const expected[] = {
        {0, kEventKindEvent, kEventSoftwareOpen},   {17, kEventKindEvent, kEventCommUpbuilt},
        {17, kEventKindEvent, kEventCommLost},      {17, kEventKindEvent, kEventCommRecovered},
        {17, kEventKindEvent, kEventCommError},     {17, kEventKindState, kStateBattery},
        {0, kEventKindEvent, kEventSoftwareClosed},
    };
    // The expected status words come from the same WriteStatusBlock on the same info; software
    // records, with address 0, carry none to check.
    std::array<std::uint8_t, kStatusBlockSize> statusBlock;
    WriteStatusBlock(info, statusBlock.data());

    const auto records = Log.ReadAllEvents();
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Addr, expected[i].Addr) << i;
        EXPECT_EQ(records[i].Kind, expected[i].Kind) << i;
        EXPECT_EQ(records[i].Code, expected[i].Code) << i;
        EXPECT_EQ(records[i].Flag, kFlagNone) << i;
        // Every record is stamped with the store's Now value rather than the wall clock.
        EXPECT_EQ(records[i].Time, Store.Now) << i;
        if (records[i].Addr != 0) {
            EXPECT_EQ(records[i].StatusWords, statusBlock) << i;
        }
    }
}
