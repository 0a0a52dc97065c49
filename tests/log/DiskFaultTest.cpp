// The log, device and settings files when the disk misbehaves: a read-only
// directory and a full disk. No record already written may be lost, a write
// that cannot be made is reported as the rules say, and the program goes on.
#include "app/TSettings.h"
#include "log/ELogFileError.h"
#include "log/GridCsvExport.h"
#include "log/TDataLog.h"
#include "log/TEventLog.h"
#include "log/TEventLogModel.h"
#include "model/TDeviceList.h"
#include "support/DiskFaults.h"
#include "support/LogFileFixtures.h"
#include "support/TempEventLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <numeric>
#include <stdexcept>

namespace {

TEventRec Alarm(std::int32_t code)
{
    return Event(39873.25, 3, kEventKindAlarm, code, kAlarmOccurred);
}

// Writes alarm records coded first, first + 1, ...
void WriteEvents(const QString &path, int count, int first = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::vector<TEventRec> records;
    for (int i = 0; i < count; ++i)
        records.push_back(Alarm(first + i));
    WriteRecordFile(path, records);
}

std::vector<int> Codes(const std::vector<TEventRec> &records)
{
    std::vector<int> codes;
    for (const TEventRec &rec : records)
        codes.push_back(rec.Code);
    return codes;
}

std::vector<int> Range(int first, int count)
{
    std::vector<int> values(static_cast<std::size_t>(count));
    std::iota(values.begin(), values.end(), first);
    return values;
}

void SetMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

struct DiskFaultTest : ::testing::Test {
    TempEventLog Store;
    TEventLog &Log = Store.Log;
};

TEST_F(DiskFaultTest, ReadOnlyLogDirectoryHoldsTheNewRecordsUntilItIsWritable)
{
    WriteEvents(Log.LogPath(), 3);
    SetMode(Log.LogPath(), 0444);
    SetMode(Store.RecordDir(), 0555);
    {
        WithoutPermissionOverride user;
        EXPECT_FALSE(Log.AppendEvent(Alarm(99)));
        EXPECT_NO_THROW(Log.LogSoftwareEvent(0));
        EXPECT_EQ(Log.NewRecord(), 0);
        EXPECT_EQ(Log.RecordCount(), 3);
        EXPECT_EQ(Log.PendingCount(), 2u);
        EXPECT_FALSE(Log.RetryPending());
    }
    SetMode(Store.RecordDir(), 0755);
    SetMode(Log.LogPath(), 0644);
    EXPECT_EQ(Codes(Log.ReadAllEvents()), Range(0, 3));
    EXPECT_TRUE(Log.AppendEvent(Alarm(4)));
    EXPECT_EQ(Codes(Log.ReadAllEvents()), (std::vector<int>{0, 1, 2, 99, kEventSoftwareOpen, 4}));
    EXPECT_EQ(Log.PendingCount(), 0u);
    EXPECT_EQ(Log.WriteStatus().Errors, 2u);
}

// A live file that cannot be created (a read-only directory, a directory
// where the file should be) is a failed write like any other: nothing
// thrown out of the caller's step, the record held and written later.
TEST_F(DiskFaultTest, LiveFileThatCannotBeCreatedHoldsTheRecord)
{
    QDir().mkpath(Store.RecordDir());
    SetMode(Store.RecordDir(), 0555);
    {
        WithoutPermissionOverride user;
        EXPECT_NO_THROW(EXPECT_FALSE(Log.AppendEvent(Alarm(1))));
        EXPECT_FALSE(QFileInfo::exists(Log.LogPath()));
    }
    SetMode(Store.RecordDir(), 0755);
    EXPECT_TRUE(Log.RetryPending());
    EXPECT_EQ(Codes(Log.ReadAllEvents()), std::vector<int>{1});
}

TEST_F(DiskFaultTest, DirectoryInPlaceOfTheLiveFileHoldsRecordsInOrderWithTheirOwnTimes)
{
    ASSERT_TRUE(QDir().mkpath(Log.LogPath()));
    std::vector<std::string> notices;
    Log.SetWriteListener([&notices](const TLogWriteNotice &n) {
        notices.push_back(n.Recovered ? "recovered " + std::to_string(n.Written) : "failed " + n.Path.toStdString());
    });
    for (int i = 0; i < 3; ++i) {
        Store.Now = 39873.5 + i / 86400.0;
        EXPECT_NO_THROW(EXPECT_FALSE(Log.AppendEvent(Event(Log.Now(), 3, kEventKindAlarm, i, kAlarmOccurred))));
    }
    EXPECT_NO_THROW(EXPECT_FALSE(Log.RetryPending()));
    ASSERT_TRUE(QDir(Log.LogPath()).removeRecursively());
    Store.Now = 39874.0;
    EXPECT_TRUE(Log.RetryPending());
    const std::vector<TEventRec> events = Log.ReadAllEvents();
    ASSERT_EQ(Codes(events), Range(0, 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(events[static_cast<std::size_t>(i)].Time, 39873.5 + i / 86400.0);
    EXPECT_EQ(notices, (std::vector<std::string>{"failed " + Log.LogPath().toStdString(), "recovered 3"}));
}

TEST_F(DiskFaultTest, FullFileWithReadOnlyBackupsKeepsEveryRecord)
{
    WriteEvents(Log.LogPath(), TEventLog::kMaxRecords);
    QDir().mkpath(Store.BackupDir());
    SetMode(Store.BackupDir(), 0555);
    {
        WithoutPermissionOverride user;
        EXPECT_TRUE(Log.AppendEvent(Alarm(7777)));
        EXPECT_TRUE(QDir(Store.BackupDir()).isEmpty());
    }
    std::vector<int> expected = Range(0, TEventLog::kMaxRecords);
    expected.push_back(7777);
    EXPECT_EQ(Codes(Log.ReadAllEvents()), expected);
}

TEST_F(DiskFaultTest, FullDiskTearsNoRecordAndTheNextAppendMendsTheTail)
{
    WriteEvents(Log.LogPath(), 10);
    {
        FileSizeLimit full(10 * TEventRec::kSize + 20); // room for part of a record
        EXPECT_FALSE(Log.AppendEvent(Alarm(10)));
        EXPECT_FALSE(Log.AppendEvent(Alarm(11)));
        EXPECT_EQ(Log.NewRecord(), 0);
        EXPECT_EQ(Log.RecordCount(), 10);
    }
    EXPECT_TRUE(Log.AppendEvent(Alarm(12)));
    EXPECT_EQ(Codes(Log.ReadAllEvents()), Range(0, 13));
    EXPECT_EQ(QFileInfo(Log.LogPath()).size(), 13 * TEventRec::kSize);
}

TEST_F(DiskFaultTest, RotationOnAFullDiskKeepsTheFullFileUntilThereIsRoom)
{
    WriteEvents(Log.LogPath(), TEventLog::kMaxRecords);
    QDir().mkpath(Store.BackupDir());
    {
        FileSizeLimit full(100000); // less than the full file: the backup cannot be made
        EXPECT_FALSE(Log.AppendEvent(Alarm(7777)));
        EXPECT_EQ(Log.RecordCount(), TEventLog::kMaxRecords);
    }
    // The record held meanwhile goes first into the emptied file.
    EXPECT_TRUE(Log.AppendEvent(Alarm(7778)));
    EXPECT_EQ(Codes(Log.ReadAllEvents()), (std::vector<int>{7777, 7778}));

    // Every record of the full file is in a backup, and no torn copy is left.
    const QStringList backups = QDir(Store.BackupDir()).entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1) << backups.join(' ').toStdString();
    EXPECT_EQ(Codes(TEventLog::ReadEventFile(QDir(Store.BackupDir()).filePath(backups[0]))),
              Range(0, TEventLog::kMaxRecords));
}

TEST_F(DiskFaultTest, DataLogOnAFullDiskWritesTheHeldRecordsOnceThereIsRoom)
{
    TDataLog log(Store.RecordDir());
    const TDateTime time = At(2026, 3, 1, 12, 0, 0);
    ASSERT_TRUE(log.AppendRecord(Sample(time, 1, 221)));
    ASSERT_TRUE(log.AppendRecord(Sample(time, 2, 222)));
    {
        FileSizeLimit full(2 * TDataRec::kSize + 50);
        EXPECT_FALSE(log.AppendRecord(Sample(time + 5.0 / 86400, 1, 223)));
        EXPECT_FALSE(log.AppendRecord(Sample(time + 5.0 / 86400, 2, 224)));
    }
    ASSERT_TRUE(log.AppendRecord(Sample(time + 10.0 / 86400, 1, 225)));
    std::vector<double> inputVolts;
    for (const TDataRec &rec : TDataLog::ReadDataFile(log.MonthFilePath(time)))
        inputVolts.push_back(rec.InputVolt[0]);
    EXPECT_EQ(inputVolts, (std::vector<double>{221, 222, 223, 224, 225}));
    EXPECT_EQ(QFileInfo(log.MonthFilePath(time)).size(), 5 * TDataRec::kSize);
}

TEST_F(DiskFaultTest, DeviceListSavedOnAFullDiskKeepsTheOldFile)
{
    const QString dir = Store.RecordDir();
    QDir().mkpath(dir);
    TDeviceList saved;
    for (quint8 addr : {4, 9, 17}) {
        TDeviceNode node{};
        node.Addr = addr;
        saved.AddDevice(node);
    }
    saved.SaveDeviceList(dir);

    TDeviceList grown = saved;
    for (int addr = 100; addr < 200; ++addr) {
        TDeviceNode node{};
        node.Addr = static_cast<quint8>(addr);
        grown.AddDevice(node);
    }
    {
        FileSizeLimit full(1000);
        EXPECT_THROW(grown.SaveDeviceList(dir), std::runtime_error);
    }
    TDeviceList loaded;
    loaded.LoadDeviceList(dir);
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.At(3)->Addr, 17);
}

TEST_F(DiskFaultTest, SettingsSavedOnAFullDiskKeepTheOldFile)
{
    const QString path = QDir(Store.Dir.path()).filePath("UserParaIni.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Site]\nLocation=Plant room 2\n[CommPort]\nComName=COM7\n");
    }
    TSettings settings;
    LoadSettings(settings, path);
    settings.PortInfo.ComName = QStringLiteral("COM9");
    {
        FileSizeLimit full(40);
        EXPECT_THROW(SaveSettings(settings, path), std::runtime_error);
    }
    TSettings loaded;
    LoadSettings(loaded, path);
    EXPECT_EQ(loaded.PortInfo.ComName, QStringLiteral("COM7"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Location=Plant room 2"));
}

TEST_F(DiskFaultTest, ExportOnAFullDiskFailsAndKeepsTheOldFile)
{
    const QString path = QDir(Store.Dir.path()).filePath("events.csv");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an earlier export\r\n");
    }
    std::vector<TEventRec> records;
    for (int i = 0; i < 200; ++i)
        records.push_back(Event(At(2026, 3, 1, 12, 0, i % 60), 3, kEventKindEvent, 22));
    TEventLogModel model(0);
    model.Load(records, {});
    {
        FileSizeLimit full(4000); // part of the export fits
        EXPECT_THROW(WriteGridCsv(model, {0, 1, 2, 3}, path), ELogFileError);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("an earlier export\r\n"));
}

// A real file system with no space and no inode left: the event log and a
// data log that needs a new month file hold what they cannot write, and
// once a file is removed every record is on disk, in order, with its own
// time, in the month file of that time.
TEST(FullFileSystem, NoSpaceAndNoInodeLoseNoRecordOnceSpaceReturns)
{
    SmallTmpfs disk(256 * 1024, 32);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    const QString root = QString::fromStdString(disk.Path());
    TDateTime now = At(2026, 3, 31, 23, 59, 0);
    TEventLog events(root + "/Record", QStringLiteral("EventLog.dat"), root + "/Backup", [&now] { return now; });
    TDataLog data(root + "/Record");
    ASSERT_TRUE(events.AppendEvent(Alarm(0)));
    ASSERT_TRUE(data.AppendRecord(Sample(now, 1, 200)));
    const std::vector<std::string> fillers = disk.Fill(disk.Path());
    ASSERT_FALSE(fillers.empty());

    // Enough records to need more room than the files' last pages have left.
    constexpr int kRecords = 200;
    std::vector<TDateTime> sampleTimes{now};
    for (int i = 1; i <= kRecords; ++i) {
        now += 10.0 / 86400; // across the month's end: April needs a file and an inode
        EXPECT_NO_THROW(events.AppendEvent(Event(now, 3, kEventKindAlarm, i, kAlarmOccurred)));
        EXPECT_NO_THROW(data.AppendRecord(Sample(now, 1, 200 + i)));
        sampleTimes.push_back(now);
    }
    EXPECT_GT(events.PendingCount(), 0u);
    EXPECT_GT(data.PendingCount(), 0u);
    EXPECT_FALSE(events.RetryPending());
    EXPECT_FALSE(data.RetryPending());

    for (const std::string &file : fillers)
        ASSERT_EQ(::unlink(file.c_str()), 0);
    EXPECT_TRUE(events.RetryPending());
    EXPECT_TRUE(data.RetryPending());
    EXPECT_EQ(data.WriteStatus().Dropped, 0u); // within the hour the data log holds
    EXPECT_EQ(Codes(events.ReadAllEvents()), Range(0, kRecords + 1));

    std::vector<TDataRec> samples = TDataLog::ReadDataFile(data.MonthFilePath(At(2026, 3, 1)));
    const std::vector<TDataRec> april = TDataLog::ReadDataFile(data.MonthFilePath(At(2026, 4, 1)));
    EXPECT_FALSE(april.empty());
    samples.insert(samples.end(), april.begin(), april.end());
    ASSERT_EQ(samples.size(), sampleTimes.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_DOUBLE_EQ(samples[i].InputVolt[0], 200.0 + static_cast<double>(i));
        EXPECT_NEAR(samples[i].Time, sampleTimes[i], 1e-9);
    }
}

} // namespace
