/*
 * Drives the event-log window over a temporary log store with a fixed clock. It checks the month
 * and address filters, sorting by header and row clicks, the refresh timer, clearing with a
 * backup, CSV export and the pending-records line. Open gives the window the store's clock,
 * replaces Confirm with a hook that records the text and returns ConfirmAnswer, and turns any
 * error prompt into a test failure. Write puts records straight into the log file, so the window
 * sees them only when it reads that file. Column reads the window's model, not the painted view.
 */
#include "gui/log/TFrmEventLog.h"

#include "app/TSettings.h"
#include "gui/support/NamedChild.h"
#include "gui/widgets/LogGridView.h"
#include "serial/GbkText.h"
#include "support/FileBytes.h"
#include "support/LogFileFixtures.h"
#include "support/TempEventLog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using Strings = std::vector<std::string>;

struct EventLogWindowTest : ::testing::Test {
    TempEventLog Store; // its clock reads 2009-03-01 12:00:00
    TSettings Settings;
    quint8 DebugShow = 0;
    std::unique_ptr<TFrmEventLog> Window;
    QString ConfirmText;
    bool ConfirmAnswer = false;

    void Write(const std::vector<TEventRec> &records)
    {
        Store.Log.RecordCount();
        WriteRecordFile(Store.Log.LogPath(), records);
    }
    void Open()
    {
        // The window gets the store's clock rather than system time, so the default year and month
        // come from Store.Now.
        Window = std::make_unique<TFrmEventLog>(Store.Log, Settings, DebugShow, nullptr, [this] { return Store.Now; });
        Window->Prompts.Confirm = [this](QWidget *, const QString &text, const QString &) {
            ConfirmText = text;
            return ConfirmAnswer;
        };
        // In these tests any error prompt is unexpected, so it fails the test and reports the
        // message.
        Window->Prompts.ShowError = [](QWidget *, const QString &message) { ADD_FAILURE() << message.toStdString(); };
        Window->show();
    }
    template <typename W>
    W *Find(const char *name) const
    {
        return NamedChild<W>(*Window, name);
    }
    LogGridView *Grid() const { return Find<LogGridView>("grdEvntRec"); }
    Strings Column(int column) const
    {
        Strings cells;
        for (int row = 0; row < Window->Model().GridRowCount(); ++row)
            cells.push_back(Window->Model().GridCellText(row, column).toStdString());
        return cells;
    }
    void ClickHeader(int column) const
    {
        QHeaderView *header = Grid()->horizontalHeader();
        // Clicking 5 pixels inside the section's left edge, at half the header height, hits that
        // column's header whatever the column widths are.
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    void ClickCell(int row, int column) const
    {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->visualRect(Grid()->model()->index(row, column)).center());
    }
};

// Three of the records fall in the clock's month and one in the month before, so the default
// filter shows three rows.
const std::vector<TEventRec> kMarch = {
    Event(At(2009, 3, 1, 8), 0, kEventKindEvent, kEventSoftwareOpen),
    Event(At(2009, 3, 1, 9), 4, kEventKindAlarm, 122, kAlarmOccurred),
    Event(At(2009, 2, 27), 4, kEventKindEvent, kEventCommLost), // outside the month filter
    Event(At(2009, 3, 1, 7), 4, kEventKindAlarm, 122, kAlarmCleared),
};

} // namespace

TEST_F(EventLogWindowTest, OpensOnTodaysMonthNewestFirst)
{
    Write(kMarch);
    Open();
    EXPECT_EQ(Find<QSpinBox>("spedtYear")->value(), 2009);
    EXPECT_EQ(Find<QSpinBox>("spedtMonth")->value(), 3);
    EXPECT_FALSE(Find<QSpinBox>("spedtDate")->isEnabled());
    EXPECT_FALSE(Find<QSpinBox>("SpinAddr")->isEnabled());
    // Rows come in reverse file order, so the last record written, the 7 o'clock clear, comes
    // first. Column 0 numbers records from the end of the file, so the filtered-out previous-month
    // record, number 2, leaves a gap: 1, 3, 4.
    EXPECT_EQ(Column(0), (Strings{"1", "3", "4"}));
    EXPECT_EQ(Column(3), (Strings{"Recover from: Bypass abnormal,shutdown", "Bypass abnormal,shutdown",
                                  "Monitor software is open"}));
    // The monitor's own events, at address 0, show an empty address cell.
    EXPECT_EQ(Column(2), (Strings{"4", "4", ""}));
    EXPECT_TRUE(Find<QLineEdit>("edt1")->isHidden());
}

TEST_F(EventLogWindowTest, NoMatchLeavesTwoEmptyRowsAndTheAddressFilterSkipsTheMonitor)
{
    Write(kMarch);
    Open();
    // Address 4 drops the monitor's record and keeps numbers 1 and 3. Address 9 matches nothing,
    // and the grid still shows two blank rows.
    Find<QCheckBox>("CheckBox1")->setChecked(true);
    EXPECT_TRUE(Find<QSpinBox>("SpinAddr")->isEnabled());
    Find<QSpinBox>("SpinAddr")->setValue(4);
    Find<QPushButton>("btnSearch")->click();
    EXPECT_EQ(Column(0), (Strings{"1", "3"}));

    Find<QSpinBox>("SpinAddr")->setValue(9);
    Find<QPushButton>("btnSearch")->click();
    EXPECT_EQ(Window->Model().rowCount(), 2);
    EXPECT_EQ(Column(3), (Strings{"", ""}));
}

TEST_F(EventLogWindowTest, HeaderAndRowClicksSortAsUsersKnowThem)
{
    Write(kMarch);
    // A nonzero DebugShow makes edt1 visible and report the sort state after a row click.
    DebugShow = 255;
    Open();
    // A header click sets the sort column and sorts descending by time at once, leaving SortDir at
    // 0.
    ClickHeader(1);
    EXPECT_EQ(Window->SortState().SortCol(), 1);
    EXPECT_EQ(Window->SortState().SortDir(), 0);
    EXPECT_EQ(Column(1), (Strings{"2009-03-01 09:00:00", "2009-03-01 08:00:00", "2009-03-01 07:00:00"}));
    EXPECT_EQ(Grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // A cell click re-sorts the stored column in the other direction and reports it in edt1.
    // SelRow then reads 1.
    ClickCell(0, 3);
    EXPECT_EQ(Column(1), (Strings{"2009-03-01 07:00:00", "2009-03-01 08:00:00", "2009-03-01 09:00:00"}));
    EXPECT_EQ(Window->SelRow(), 1);
    EXPECT_FALSE(Find<QLineEdit>("edt1")->isHidden());
    EXPECT_EQ(Find<QLineEdit>("edt1")->text().toStdString(), "FSortCol:1    FSortDir: ASC");

    // A right click on a header leaves the sort column unchanged.
    QTest::mouseClick(Grid()->horizontalHeader()->viewport(), Qt::RightButton, {},
                      QPoint(Grid()->horizontalHeader()->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(Window->SortState().SortCol(), 1);
}

TEST_F(EventLogWindowTest, RefreshOnlySortsWhileSearchAndTheTimerReadTheFile)
{
    Write(kMarch);
    Open();
    ClickHeader(0); // FSortDir 1: oldest first on the next sort
    Store.Log.AppendEvent(Event(At(2009, 3, 1, 10), 2, kEventKindEvent, kEventCommUpbuilt));
    // bsSkinButton1 only re-sorts the rows already loaded, so the appended record is not shown
    // yet.
    Find<QPushButton>("bsSkinButton1")->click();
    EXPECT_EQ(Column(0), (Strings{"4", "3", "1"})); // re-sorted, not re-read

    // A tick with a new record pending rereads the file, resets NewRecord to 0 and sorts newest
    // first again. Five records are now numbered from the end: new 1, then 2, the skipped 3, then
    // 4 and 5. SelRow reads 1 while the view selects its row 0.
    Window->tmr1Timer();
    EXPECT_EQ(Store.Log.NewRecord(), 0);
    EXPECT_EQ(Window->SortState().SortDir(), 0);
    EXPECT_EQ(Column(0), (Strings{"1", "2", "4", "5"}));
    EXPECT_EQ(Window->SelRow(), 1);
    EXPECT_EQ(Grid()->selectionModel()->selectedRows().value(0).row(), 0);

    Window->tmr1Timer(); // no new record: nothing happens
    EXPECT_EQ(Column(0), (Strings{"1", "2", "4", "5"}));
}

TEST_F(EventLogWindowTest, ClearAsksThenBacksUpAndEmpties)
{
    Write(kMarch);
    Open();
    // Declining leaves all four records in place.
    ConfirmAnswer = false;
    Find<QPushButton>("btnClear")->click();
    EXPECT_EQ(ConfirmText.toStdString(), "Are you sure Delete all records ? ");
    EXPECT_EQ(Store.Events().size(), 4u);

    ConfirmAnswer = true;
    // Accepting copies the records into EventLog1.dat in the backup folder, then empties both the
    // live log and the grid.
    Find<QPushButton>("btnClear")->click();
    EXPECT_EQ(Store.Events().size(), 0u);
    EXPECT_EQ(TEventLog::ReadEventFile(Store.BackupDir() + QStringLiteral("/EventLog1.dat")).size(), 4u);
    EXPECT_EQ(Window->Model().RowNo(), 0);
}

TEST_F(EventLogWindowTest, ExportWritesTheGridAsShownInGbk)
{
    // Language 1 gives Chinese header and event texts, and the file is encoded as GBK. The name
    // returned without an extension is written as report.csv, and its last line is the grid's
    // empty row.
    Settings.Language = 1;
    Write({Event(At(2009, 3, 1, 8), 0, kEventKindEvent, kEventSoftwareOpen)});
    Open();
    QTemporaryDir out;
    Window->Prompts.AskSaveFileName = [&out](QWidget *) { return out.filePath(QStringLiteral("report")); };
    Find<QPushButton>("bsSkinButton2")->click();
    EXPECT_EQ(ReadFileBytes(out.filePath(QStringLiteral("report.csv"))),
              GbkFromString(QStringLiteral("序号,时间,设备地址,事件,\r\n1,2009-03-01 08:00:00,,监控软件开启,\r\n,,,,\r\n")));

    Window->Prompts.AskSaveFileName = [](QWidget *) { return QString(); }; // cancelled: nothing written
    Find<QPushButton>("bsSkinButton2")->click();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(EventLogWindowTest, ExportWritesWhatWasShownAtThePressAndAsksAboutTheNameItWrites)
{
    Write({Event(At(2009, 3, 1, 8), 0, kEventKindEvent, kEventSoftwareOpen)});
    Open();
    QTemporaryDir out;
    const QString written = out.filePath(QStringLiteral("report.csv"));
    WriteFileBytes(written, "an earlier export\r\n");
    // The refresh timer is fetched so the test can check that it stops while the name prompt is
    // open and runs again after the export.
    auto *timer = Window->findChild<QTimer *>(QStringLiteral("tmr1"));
    Window->Prompts.AskSaveFileName = [&](QWidget *) {
        // An event arrives while the user picks the name; the list waits.
        Store.Log.LogSoftwareEvent(1);
        EXPECT_FALSE(timer->isActive());
        return out.filePath(QStringLiteral("report"));
    };
    // The expected bytes hold only the record shown when the button was pressed, not the event
    // logged from inside the prompt.
    const QByteArray shown = "Index,Time,Address,Event,\r\n1,2009-03-01 08:00:00,,Monitor software is open,\r\n,,,,\r\n";

    // An existing target file brings up a replace question. Declining leaves the earlier file
    // untouched.
    ConfirmAnswer = false;
    Find<QPushButton>("bsSkinButton2")->click();
    EXPECT_EQ(ConfirmText.toStdString(), "\"report.csv\" already exists. Do you want to replace it?");
    EXPECT_EQ(ReadFileBytes(written), QByteArray("an earlier export\r\n"));

    ConfirmAnswer = true;
    Find<QPushButton>("bsSkinButton2")->click();
    EXPECT_EQ(ReadFileBytes(written), shown);
    EXPECT_TRUE(timer->isActive());
    Window->tmr1Timer(); // the next tick catches up with the new events
    // Three rows: the original record plus one event logged in each of the two prompts.
    EXPECT_EQ(Window->Model().RowNo(), 3);
}

// A live file that cannot be written: the list shows what is on disk and
// says how many records wait in memory; once they are written, they show
// and the line goes.
TEST_F(EventLogWindowTest, RecordsHeldInMemoryAreSaidToBePendingUntilWritten)
{
    Write(kMarch);
    const QString live = Store.Log.LogPath();
    // Moving the file aside and putting a directory at its path makes appends fail, so the two new
    // events stay in memory.
    ASSERT_TRUE(QFile::rename(live, live + ".away"));
    ASSERT_TRUE(QDir().mkpath(live)); // a directory in its place
    for (int hour : {10, 11})
        Store.Log.AppendEvent(Event(At(2009, 3, 1, hour), 2, kEventKindEvent, kEventCommUpbuilt));
    // Errors are silenced here because the blocked path is expected to raise them.
    Window = std::make_unique<TFrmEventLog>(Store.Log, Settings, DebugShow, nullptr, [this] { return Store.Now; });
    Window->Prompts.ShowError = [](QWidget *, const QString &) {};
    Window->show();
    QLabel *pending = Find<QLabel>("lblPendingRecords");
    ASSERT_NE(pending, nullptr);
    EXPECT_TRUE(pending->isVisible());
    EXPECT_TRUE(pending->text().startsWith("2 more records could not be written")) << pending->text().toStdString();

    // Restoring the file lets RetryPending write the two held records. The next tick shows five
    // rows, the month's three plus those two, and hides the line.
    ASSERT_TRUE(QDir(live).removeRecursively());
    ASSERT_TRUE(QFile::rename(live + ".away", live));
    ASSERT_TRUE(Store.Log.RetryPending());
    Window->tmr1Timer();
    EXPECT_FALSE(pending->isVisible());
    const Strings texts = Column(3);
    EXPECT_EQ(texts.size(), 5u);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Communication upbuilt"), 2);
}
