// The main window as a console of two orvand services: the log windows show
// the logs of the selected unit's orvand, read through orvand's ranged
// requests, and nothing at all once that orvand cannot be reached.
#include "gui/app/MainWindowFixture.h"

#include "gui/log/TFrmDataLog.h"
#include "gui/log/TFrmEventLog.h"
#include "gui/log/TFrmTrend.h"
#include "gui/model/TFrmDeviceTree.h"
#include "log/TDataLog.h"
#include "log/TDataLogModel.h"
#include "log/TEventFilter.h"
#include "log/TEventLog.h"
#include "log/TEventLogModel.h"
#include "log/TRecFilter.h"
#include "service/TConsoleSource.h"
#include "support/DaemonProcess.h"
#include "support/EventWait.h"
#include "support/LoopbackPort.h"
#include "support/SiteRecords.h"
#include "support/UpsSimProcess.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QJsonObject>
#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <csignal>

namespace {

constexpr int kSamplesPerUnit = 30;

// Converts minutes after today's midnight into a day fraction, so Today(5) is midnight plus 5/1440
// of a day, and Today(-2000) falls 2000 minutes before midnight, on the day before yesterday.
TDateTime Today(int minutes)
{
    return EncodeDateTime(QDate::currentDate(), QTime(0, 0)) + minutes / 1440.0;
}

// One bus whose orvand starts with a data log and an event log of its own,
// written here first rather than waited for; its data log is not extended.
struct LogBus {
    UpsSimProcess Sim;
    DaemonProcess Daemon;
    // A free loopback port is picked per bus, so the two buses never share an HTTP listener.
    quint16 HttpPort = FreeLoopbackPort();

    QString RecordDir() const { return Daemon.FilePath(QStringLiteral("Record")) + QLatin1Char('/'); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(HttpPort); }
    QUrl Url() const { return QUrl(QStringLiteral("http://") + Host()); }
    QString MonthFile() const
    {
        // The current month's data file, which the tests load directly to build the rows a viewer
        // should show.
        return TRecFilter::MonthFilePath(RecordDir(), QDate::currentDate().year(), QDate::currentDate().month());
    }

    // Samples of units 1 and 2 every 5 minutes of today, unit 1 also a day
    // earlier; each bus's input voltages differ by `offset`.
    void SeedLogs(double offset)
    {
        QDir().mkpath(RecordDir());
        TDataLog data(RecordDir());
        // Unit 2 gets kSamplesPerUnit records, all from today, while unit 1 gets twice that
        // because of its day-earlier copy. This is why the trend for unit 2 expects exactly
        // kSamplesPerUnit points.
        for (int i = 0; i < kSamplesPerUnit; ++i)
            for (std::uint8_t addr : {1, 2}) {
                TUpsInfo info;
                // Every seventh sample (i = 0, 7, 14, 21, 28) is filled as a battery record, so
                // the rows differ in more than voltage.
                SiteRecords::Fill(info, i % 7 == 0 ? SiteRecords::TKind::Battery : SiteRecords::TKind::Online);
                info.Addr = addr;
                // Worked case: on hall B (offset 50), unit 2 at i = 0 gives 200 + 50 + 0 + 1.0 =
                // 251. This is the 250 + i + 1 the trend check expects.
                info.InputVolt[0] = 200 + offset + i + addr * 0.5;
                ASSERT_TRUE(data.AppendRecord(TDataRec::FromUpsInfo(Today(5 + 5 * i), info)));
                if (addr == 1) {
                    // Subtracting 1 moves the same sample back exactly one day, onto yesterday's
                    // date.
                    ASSERT_TRUE(data.AppendRecord(TDataRec::FromUpsInfo(Today(5 + 5 * i) - 1, info)));
                }
            }
        TEventLog events(RecordDir(), QStringLiteral("EventLog.dat"), Daemon.FilePath(QStringLiteral("Backup")));
        // Four events are from today and one is at Today(-2000), well before today. They mix both
        // units and both event kinds.
        const TEventRec seeded[] = {
            {Today(10), 2, kEventKindEvent, kEventCommLost, kFlagNone, {}},
            {Today(12), 2, kEventKindEvent, kEventCommRecovered, kFlagNone, {}},
            {Today(20), 1, kEventKindAlarm, 9, kAlarmOccurred, {}},
            {Today(30), 1, kEventKindAlarm, 9, kAlarmCleared, {}},
            {Today(-2000), 2, kEventKindEvent, kEventCommLost, kFlagNone, {}},
        };
        for (const TEventRec &rec : seeded)
            ASSERT_TRUE(events.AppendEvent(rec));
    }

    bool Start()
    {
        // The simulator serves units 1 and 2, matching the two device-list entries each bus is
        // given in SetUp.
        if (!Sim.Start({"--units", "1-2", "--steady"}))
            return false;
        Daemon.WriteSettings(Sim.PortPath(), "[Http]\nEnabled=1\nListen=127.0.0.1:" + QByteArray::number(HttpPort)
                                                 + "\n[DataLog]\nRecInterval=0\n");
        // Start succeeds only after the daemon reports its HTTP server listening, so the console
        // never connects to a port that is not yet open.
        return Daemon.Start() && Daemon.WaitForOutput(QStringLiteral("HTTP server listening"));
    }
};

// Every cell of a grid, a line per row, the rows in order or sorted.
std::string Rows(const TTextGrid &grid, bool sorted)
{
    // Cells are joined with '|' and rows with newlines, so two grids compare equal only when every
    // cell text matches.
    QStringList rows;
    for (int row = 0; row < grid.GridRowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid.GridColumnCount(); ++column)
            cells << grid.GridCellText(row, column);
        rows << cells.join(QLatin1Char('|'));
    }
    // Sorting is used where the two sides may list the same rows in different orders.
    if (sorted)
        rows.sort();
    return rows.join(QLatin1Char('\n')).toStdString();
}

// Two buses, hall A and hall B, each with its own simulator, daemon and seeded logs. The window
// consoles both of them.
class MainWindowConsoleLogs : public MainWindowFixture
{
protected:
    LogBus HallA;
    LogBus HallB;

    void SetUp() override
    {
        HallA.SeedLogs(0);
        // Hall B's voltages are 50 higher than hall A's, so a viewer that read the wrong bus would
        // fail the row comparison.
        HallB.SeedLogs(50);
        HallA.Daemon.WriteDevices({{1, QStringLiteral("A-01")}, {2, QStringLiteral("A-02")}});
        HallB.Daemon.WriteDevices({{1, QStringLiteral("B-01")}, {2, QStringLiteral("B-02")}});
        ASSERT_TRUE(HallA.Start()) << HallA.Daemon.Output().toStdString();
        ASSERT_TRUE(HallB.Start()) << HallB.Daemon.Output().toStdString();
        WriteSettings("[CommPort]\nComName=/dev/nonexistent\n");
        Open();
        // Set before StartConsole, because the console copies each daemon's logs under this
        // directory. The end of the test checks that those copies are removed.
        Window->ConsoleLogBase = Dir.filePath(QStringLiteral("console"));
        Window->StartConsole({HallA.Url(), HallB.Url()});
        // Two units on each of two buses gives four units.
        ASSERT_TRUE(WaitUntil([&] { return State.DeviceList.Count() == 4; }, 30000));
        // The log windows report into Errors instead of a message box.
        BeforeModal = [this](QDialog &window) {
            // The widget argument is ignored; only the text is recorded.
            auto report = [this](QWidget *, const QString &text) { Errors << text; };
            if (auto *dataLog = qobject_cast<TFrmDataLog *>(&window))
                dataLog->Prompts.ShowError = report;
            if (auto *eventLog = qobject_cast<TFrmEventLog *>(&window))
                eventLog->Prompts.ShowError = report;
            if (auto *trend = qobject_cast<TFrmTrend *>(&window))
                trend->Prompts.ShowError = report;
        };
    }

    // B-02: the second unit of the second bus, whose place in the console's
    // table is not its bus address.
    void SelectHallBUnit2()
    {
        // The second top-level item is hall B, and its second child is B-02.
        QTreeWidgetItem *node = Window->Tree()->topLevelItem(1)->child(1);
        Window->Tree()->setCurrentItem(node);
        Window->Tree()->TreeView1Click(node);
        // The selected slot holds bus address 2, but the slot index itself is not 2. A viewer that
        // used the slot index as an address would therefore pick the wrong unit.
        ASSERT_EQ(State.UpsInfo[State.Selection.FSelDevAddr].Addr, 2);
        ASSERT_NE(State.Selection.FSelDevAddr, 2);
    }

    // The data log viewer opened and played by `use`.
    void InDataLogViewer(const std::function<void(TFrmDataLog &)> &use)
    {
        bool shown = false;
        // `shown` stays false if no modal window appears, which makes the check after the click
        // fail.
        OnModal = [&](QDialog &window) {
            shown = true;
            use(static_cast<TFrmDataLog &>(window));
        };
        Window->DataLogClick();
        // Cleared right away because the lambda holds references to `shown` and `use`, which are
        // locals of this call.
        OnModal = nullptr;
        EXPECT_TRUE(shown);
    }

    void InEventViewer(const std::function<void(TFrmEventLog &)> &use)
    {
        bool shown = false;
        OnModal = [&](QDialog &window) {
            shown = true;
            use(static_cast<TFrmEventLog &>(window));
        };
        Window->EventLogClick();
        OnModal = nullptr;
        EXPECT_TRUE(shown);
    }
};

} // namespace

TEST_F(MainWindowConsoleLogs, TheLogWindowsShowTheSelectedUnitsOrvandAndNothingOnceItIsGone)
{
    SelectHallBUnit2();
    const QDate today = QDate::currentDate();

    const struct {
        const char *what;
        bool byDay;
        int addr; // 0: all
    } filters[] = {{"the month, all units", false, 0}, {"today, unit 2", true, 2}};
    InDataLogViewer([&](TFrmDataLog &viewer) {
        EXPECT_FALSE(viewer.findChild<QPushButton *>(QStringLiteral("btnClearMonthData"))->isVisible())
            << "the month is orvand's, not the console's to delete";
        EXPECT_FALSE(viewer.findChild<QPushButton *>(QStringLiteral("bsSkinButton2"))->isVisible())
            << "a console writes no data log of its own to set up";
        EXPECT_FALSE(Window->findChild<QAction *>(QStringLiteral("mni203"))->isVisible());
        for (const auto &filter : filters) {
            if (filter.byDay) {
                // The second radio button of the view-mode group selects the by-day view.
                viewer.findChild<QGroupBox *>(QStringLiteral("rdDataViewMode"))->findChildren<QRadioButton *>().at(1)->click();
                viewer.findChild<QSpinBox *>(QStringLiteral("spedtDateD"))->setValue(today.day());
            }
            viewer.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(filter.addr != 0);
            // An addr of 0 means all units: the check box is cleared, and the spin box is given 1
            // rather than 0.
            viewer.findChild<QSpinBox *>(QStringLiteral("SpinAddr"))->setValue(std::max(filter.addr, 1));
            viewer.findChild<QPushButton *>(QStringLiteral("btnSearch"))->click();

            // The viewer's own filter is pointed at hall B's month file on disk. Loading it gives
            // the rows the viewer must match.
            TRecFilter asked = viewer.GetFilter();
            asked.FileName = HallB.MonthFile();
            TDataLogModel orvands(State.Settings.Language);
            ASSERT_TRUE(orvands.Load(asked)) << orvands.LastError().toStdString();
            // Requiring rows keeps an empty viewer from passing against an empty expectation.
            ASSERT_GT(orvands.RowNo(), 0) << filter.what;
            EXPECT_EQ(Rows(viewer.Model(), false), Rows(orvands, false)) << filter.what;
        }
    });

    InEventViewer([&](TFrmEventLog &viewer) {
        EXPECT_FALSE(viewer.findChild<QPushButton *>(QStringLiteral("btnClear"))->isVisible());
        TEventLogModel orvands(State.Settings.Language);
        // Only hall B's unit names are supplied, matching what the viewer shows for hall B's
        // units.
        orvands.SetUnitNames([](std::uint8_t addr) {
            return addr == 1 ? QStringLiteral("B-01") : addr == 2 ? QStringLiteral("B-02") : QString();
        });
        orvands.Load(TEventLog::ReadEventFile(HallB.RecordDir() + QStringLiteral("EventLog.dat")), viewer.GetFilter());
        // Seeded ones and orvand's own (its start, the links coming up).
        EXPECT_GE(orvands.RowNo(), 6);
        EXPECT_EQ(Rows(viewer.Model(), true), Rows(orvands, true));

        // Once hall B's stream brings an event, the next check reads the log
        // again; hall A's events are not this log's.
        TEventLog written(HallB.RecordDir(), QStringLiteral("EventLog.dat"), HallB.Daemon.FilePath(QStringLiteral("Backup")));
        // This event goes straight into hall B's event file, as the daemon's own log would.
        ASSERT_TRUE(written.AppendEvent({Today(40), 1, kEventKindEvent, kEventCommLost, kFlagNone, {}}));
        const int before = viewer.Model().RowNo();
        // Stream index 0 is the first URL given to StartConsole (hall A), so the row count must
        // not change. Index 1 is hall B and must add exactly the appended event.
        emit Window->Console()->eventReceived(0, QJsonObject{});
        viewer.tmr1Timer();
        EXPECT_EQ(viewer.Model().RowNo(), before);
        emit Window->Console()->eventReceived(1, QJsonObject{});
        viewer.tmr1Timer();
        EXPECT_EQ(viewer.Model().RowNo(), before + 1);
    });

    bool trendShown = false;
    OnModal = [&](QDialog &window) {
        trendShown = true;
        const TTrendSeries &series = static_cast<TFrmTrend &>(window).Series();
        EXPECT_EQ(series.Addr, 2);
        ASSERT_EQ(series.Points.size(), static_cast<std::size_t>(kSamplesPerUnit));
        for (int i = 0; i < kSamplesPerUnit; ++i) {
            EXPECT_NEAR(series.Points[i].Start, Today(5 + 5 * i), 1e-9);
            // Hall B's offset 50 plus unit 2's 0.5 × 2 gives 250 + i + 1.
            EXPECT_FLOAT_EQ(series.Points[i].Mean[kTrendInputVoltA], static_cast<float>(250 + i + 1.0)) << i;
        }
    };
    Window->TrendClick();
    EXPECT_TRUE(trendShown);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();

    // Hall B's orvand ends: what the console copied before is not shown as
    // if it were current.
    HallB.Daemon.Signal(SIGTERM);
    // A negative result would mean the daemon did not exit.
    ASSERT_GE(HallB.Daemon.WaitForExit(), 0);
    InDataLogViewer([&](TFrmDataLog &viewer) { EXPECT_EQ(viewer.Model().RowNo(), 0); });
    InEventViewer([&](TFrmEventLog &viewer) { EXPECT_EQ(viewer.Model().RowNo(), 0); });
    // Exactly two errors are expected, one from the data log viewer and one from the event viewer,
    // each naming hall B's daemon.
    ASSERT_EQ(Errors.size(), 2);
    for (const QString &error : std::as_const(Errors))
        EXPECT_TRUE(error.contains(QStringLiteral("orvand at ") + HallB.Host())) << error.toStdString();

    // Hall A's logs are still there for its units.
    Errors.clear();
    // Selects A-01 so the next viewer reads hall A, whose daemon is still running.
    Window->Tree()->TreeView1Click(Window->Tree()->topLevelItem(0)->child(0));
    InDataLogViewer([&](TFrmDataLog &viewer) {
        TRecFilter asked = viewer.GetFilter();
        asked.FileName = HallA.MonthFile();
        TDataLogModel orvands(State.Settings.Language);
        ASSERT_TRUE(orvands.Load(asked));
        EXPECT_EQ(Rows(viewer.Model(), false), Rows(orvands, false));
    });
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();

    // The copies go with the window.
    const QString copies = Dir.filePath(QStringLiteral("console"));
    // Destroying the window must also remove the log copies it made.
    Window.reset();
    QStringList left;
    for (const QString &host : {HallA.Host(), HallB.Host()})
        left << QDir(copies + QStringLiteral("/orvan/console/") + QString(host).replace(QLatin1Char(':'), QLatin1Char('_'))
                     + QStringLiteral("/Record"))
                    .entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}
