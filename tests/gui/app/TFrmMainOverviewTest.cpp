// The site overview in the main window, the status bar's counts, the unit
// header, the "no data" look, the device tree and the per-unit graphs, on an
// open port whose records the test writes.
#include "gui/app/TFrmMain.h"

#include "MainWindowFixture.h"
#include "gui/model/TFrmDeviceTree.h"
#include "gui/model/TFrmRealTimeView.h"
#include "gui/model/TFrmSiteOverview.h"
#include "gui/widgets/AngularGauge.h"
#include "gui/widgets/VoltageChart.h"
#include "model/DeviceNodeLook.h"
#include "model/TDeviceList.h"
#include "support/PtyPair.h"
#include "support/SiteRecords.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QRegularExpression>
#include <QTest>

namespace {

using SiteRecords::TKind;

// Each test opens the main window on one end of a pseudo-terminal and writes the unit records into
// State itself. What the views show comes from those records, not from replies on the line.
class MainWindowOverview : public MainWindowFixture
{
protected:
    // The pseudo-terminal is a member, so its slave path stays openable for the whole test,
    // including the window re-opens in the restart test.
    PtyPair Line;

    // A window on an open port, its timer stopped: the refreshes are the
    // test's own.
    TFrmMain &OpenOnLine(const std::vector<std::pair<quint8, QString>> &devices, const QByteArray &more = {})
    {
        // The directories must exist before the device list file is written into RecordDir, and
        // Open reads that file.
        Paths.CreateDirectories();
        WriteDeviceListFile(Paths.RecordDir, devices);
        // Protocol=2 is the Modbus number. more is appended after the CommPort section, so a
        // caller can add further sections.
        WriteSettings(QStringLiteral("[CommPort]\nComName=%1\nProtocol=2\n").arg(Line.SlavePath()).toUtf8() + more);
        Open();
        Window->show();
        Window->StartEngine();
        Window->Timer1().stop();
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(Window->PortOpened());
        return *Window;
    }

    // The default is evaluated at each call and lies one second in the past, so a filled unit
    // counts as recently heard. The "(N s ago)" header text reads from it.
    void Set(quint8 addr, TKind kind, qint64 lastReplyMs = QDateTime::currentMSecsSinceEpoch() - 1'000)
    {
        SiteRecords::Fill(State.UpsInfo[addr], kind, lastReplyMs);
        // Addr is set after Fill, so the record's address always matches its index, whatever Fill
        // leaves there.
        State.UpsInfo[addr].Addr = addr;
    }

    QTableView *Grid() const { return Find<QTableView>("grdOverview"); }
    // Names are read row by row through the view's model, so the list reflects its sort and active
    // filters, not the device list order.
    QStringList ShownNames() const
    {
        QStringList names;
        for (int row = 0; row < Grid()->model()->rowCount(); ++row)
            names << Grid()->model()->index(row, TSiteOverviewModel::kName).data().toString();
        return names;
    }
    QString Text(const char *name) const { return Find<QLabel>(name)->text(); }
};

// Addresses 1 to 6 in list order, so tree position N holds address N. The double-click check maps
// a position back through kSite[position - 1].
const std::vector<std::pair<quint8, QString>> kSite = {
    {1, "HallA-01"}, {2, "HallA-02"}, {3, "HallA-03"}, {4, "HallA-04"}, {5, "HallA-05"}, {6, "HallA-06"}};

} // namespace

TEST_F(MainWindowOverview, OverviewPutsTroubleFirstAndTheStatusBarCountsIt)
{
    OpenOnLine(kSite);
    // In fatal mode the tester checks the model's consistency on every change during the test and
    // aborts on the first violation.
    QAbstractItemModelTester tester(Grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Set(1, TKind::Online);
    Set(2, TKind::Battery);
    Set(3, TKind::Online);
    Set(4, TKind::Fault);
    Set(5, TKind::Lost);
    Set(6, TKind::Battery);
    Window->ShowPage(TWindowLayout::kOverviewPage);
    Window->RefreshView();

    EXPECT_EQ(Find<QTabWidget>("MainPages")->currentWidget(), Window->Overview());
    // The expected order puts the fault (4) first, then the battery units 2 and 6, then lost 5,
    // then online 1 and 3. Within a condition, list order is kept.
    EXPECT_EQ(ShownNames(), QStringList({"HallA-04", "HallA-02", "HallA-06", "HallA-05", "HallA-01", "HallA-03"}));
    // Row 3 is HallA-05, the lost unit, so its output shows a dash instead of a value.
    EXPECT_EQ(Grid()->model()->index(3, TSiteOverviewModel::kOutput).data().toString(), "—");
    // The state on its colour: red for the fault, grey for the lost unit.
    EXPECT_EQ(Grid()->model()->index(0, TSiteOverviewModel::kState).data(Qt::BackgroundRole).value<QBrush>().color(),
              QColor(0xA3, 0x27, 0x1C));
    // Row 3 is the lost unit, the grey case.
    EXPECT_EQ(Grid()->model()->index(3, TSiteOverviewModel::kState).data(Qt::BackgroundRole).value<QBrush>().color(),
              QColor(0x8A, 0x93, 0x9D));

    auto *counts = Find<QLabel>("StatusCounts");
    // The four counts add up to the six units.
    EXPECT_EQ(counts->toolTip(), QString::fromUtf8("2 on battery · 1 fault · 1 lost · 2 online"));
    // While any unit is not online, the label's text carries colour markup. The all-online case
    // below expects plain text.
    EXPECT_TRUE(counts->text().contains("color:")) << counts->text().toStdString();

    // Language 1 gives Chinese. ApplyLanguage relabels, and the refresh rebuilds the counts in
    // that language.
    State.Settings.Language = 1;
    Window->ApplyLanguage();
    Window->RefreshView();
    EXPECT_EQ(counts->toolTip(), QString::fromUtf8("电池供电 2 台 · 故障 1 台 · 通讯中断 1 台 · 正常 2 台"));
    EXPECT_EQ(Find<QTabWidget>("MainPages")->tabText(0), QString::fromUtf8("全站概览"));

    // All online: the line is plain.
    for (quint8 addr = 1; addr <= 6; ++addr)
        Set(addr, TKind::Online);
    // Language goes back to 0 before the refresh, so the plain line is compared in English.
    State.Settings.Language = 0;
    Window->RefreshView();
    EXPECT_EQ(counts->text(), "6 online");
}

TEST_F(MainWindowOverview, FiltersAndEnterLeadToTheUnitsRealTimeView)
{
    OpenOnLine(kSite);
    for (quint8 addr = 1; addr <= 6; ++addr)
        Set(addr, addr == 5 ? TKind::Overload : TKind::Online);
    Window->ShowPage(TWindowLayout::kOverviewPage);
    Window->RefreshView();

    // The filter's case differs from the names, yet all six rows stay: the name filter ignores
    // case.
    Find<QLineEdit>("edtOverviewFilter")->setText("hallA-0");
    EXPECT_EQ(Grid()->model()->rowCount(), 6);
    auto *state = Find<QComboBox>("cbxOverviewState");
    // This state filter drops the online units and leaves only the overloaded unit 5.
    state->setCurrentIndex(state->findData(TSiteOverviewFilter::kNeedingAttention));
    ASSERT_EQ(ShownNames(), QStringList({"HallA-05"}));

    // Enter on the row: the unit is selected in the tree and its real-time
    // view shows, with its name in the header.
    Grid()->setFocus();
    // Return acts on the current index, so it is set first.
    Grid()->setCurrentIndex(Grid()->model()->index(0, 0));
    QTest::keyClick(Grid(), Qt::Key_Return);
    EXPECT_EQ(Window->GetSelDevAddr(), 5);
    EXPECT_EQ(Window->CurrentPage(), TWindowLayout::kRealTimePage);
    // Address 5 sits at position 5, which is top-level index 4.
    EXPECT_EQ(Window->Tree()->currentItem(), Window->Tree()->topLevelItem(4));
    EXPECT_EQ(Text("lblUnitName"), "HallA-05");
    EXPECT_EQ(Text("lblUnitAddr"), "Address 5");
    EXPECT_EQ(Text("lblUnitState"), QString::fromUtf8("Online · Overload"));
    // The seconds are matched loosely because they depend on when the refresh ran against Set's
    // one-second-old reply time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^last reply \\d\\d:\\d\\d:\\d\\d \\(\\d+ s ago\\)$"))
                    .match(Text("lblUnitLastReply"))
                    .hasMatch())
        << Text("lblUnitLastReply").toStdString();

    // A double-click on another row does the same.
    state->setCurrentIndex(state->findData(TSiteOverviewFilter::kAllUnits));
    // Enter left the overview, so it is shown again before clicking a row.
    Window->ShowPage(TWindowLayout::kOverviewPage);
    QCoreApplication::processEvents(); // the table is laid out once shown
    const QModelIndex second = Grid()->model()->index(2, 0);
    // Under the unfiltered, trouble-first order, row 2 need not hold list position 3, so the
    // position is read from the row.
    const int position = second.data(TSiteOverviewModel::kPositionRole).toInt();
    const QPoint at = Grid()->visualRect(second).center();
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, at); // the press a double-click begins with
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, at);
    // Positions start at 1, hence the minus one into kSite.
    EXPECT_EQ(Window->GetSelDevAddr(), kSite[static_cast<size_t>(position - 1)].first);
    EXPECT_EQ(Window->CurrentPage(), TWindowLayout::kRealTimePage);
}

TEST_F(MainWindowOverview, AUnitNotAnsweringShowsNoValues)
{
    OpenOnLine(kSite);
    for (quint8 addr = 1; addr <= 6; ++addr)
        Set(addr, TKind::Online);
    // ShowUnit selects and refreshes unit 2. The voltage is the one that Set's Online record
    // yields.
    Window->ShowUnit(2);
    EXPECT_EQ(Text("stInputV_A"), "229.6 V");
    // An empty noDataText means the gauge shows its value.
    EXPECT_EQ(Find<AngularGauge>("iAGInPutV_A")->noDataText(), "");

    const struct { TKind kind; const char *state; } cases[] = {
        {TKind::Lost, "Communication lost"},
        {TKind::CommError, "Communication Error"}, // the record still holds the last values
    };
    for (const auto &c : cases) {
        Set(2, c.kind);
        // Set only changes State; this refresh is what turns the record into the no-data look.
        Window->RefreshView();
        for (const char *field : {"stInputV_A", "stOutputV_A", "stLoadPer_A", "stDCInputV", "stOutputFreq", "stBattCapa",
                                  "stBattLivingTime", "stInputPowerSupply", "stUpsPowerSupply", "lblCMMState"})
            EXPECT_EQ(Text(field), "—") << field;
        EXPECT_EQ(Text("stComStatus"), c.state);
        EXPECT_EQ(Text("lblUnitState"), c.state);
        EXPECT_EQ(Find<AngularGauge>("iAGInPutV_A")->noDataText(), "no data");
        // Exactly zero: the gauge is reset, not left at its last reading.
        EXPECT_EQ(Find<AngularGauge>("iAGOutPutV_A")->value(), 0.0);
        EXPECT_EQ(Window->View()->VisibleMode(), UpsMode::None);
        // The memo is read through its plainText property, so the check holds whatever widget
        // class it is.
        EXPECT_TRUE(Find<QWidget>("MemoAlarm")->property("plainText").toString().isEmpty());
    }

    // Back online: values again.
    Set(2, TKind::Online);
    Window->RefreshView();
    // Values come back on the first refresh after the record is online again.
    EXPECT_EQ(Text("stOutputV_A"), "220.0 V");
    EXPECT_EQ(Find<AngularGauge>("iAGInPutV_A")->noDataText(), "");
}

TEST_F(MainWindowOverview, EachUnitHasItsOwnGraphs)
{
    OpenOnLine(kSite);
    for (quint8 addr = 1; addr <= 6; ++addr)
        Set(addr, TKind::Online);
    // Different voltages for units 4 and 6 show which unit each plotted point came from.
    State.UpsInfo[4].InputVolt[0] = 205.0;
    State.UpsInfo[6].InputVolt[0] = 251.0;
    Window->ShowUnit(4);
    Window->ShowPage(TWindowLayout::kGraphPage);
    for (int i = 0; i < 4; ++i)
        Window->RefreshView();
    // Unit 3 misses the next three refreshes.
    Set(3, TKind::Lost); // gets no samples while lost
    for (int i = 0; i < 3; ++i)
        Window->RefreshView();

    auto series = [this](int chart) { return Window->View()->Chart(chart)->series(0); };
    // 8 = 1 from ShowUnit + 4 + 3 refreshes. Every refresh samples every unit that has data, not
    // only the one shown.
    ASSERT_EQ(series(1)->count(), 8); // ShowUnit refreshed once too
    for (int i = 0; i < series(1)->count(); ++i)
        EXPECT_EQ(series(1)->at(i).y(), 205.0) << i;

    // Switching shows the other unit's own past, nothing of the first.
    Window->ShowUnit(6);
    // Unit 6 had the same 8 samples, plus one from this ShowUnit's refresh.
    EXPECT_EQ(series(1)->count(), 9);
    for (int i = 0; i < series(1)->count(); ++i)
        EXPECT_EQ(series(1)->at(i).y(), 251.0) << i;
    Window->ShowUnit(3);
    // Unit 3 has 1 + 4 samples from before it was lost. The three lost refreshes and this
    // ShowUnit's refresh add none.
    EXPECT_EQ(series(1)->count(), 5);
    // The second chart takes its samples with the first.
    EXPECT_EQ(series(2)->count(), 5);
    // Points sit at the clock time they were taken.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // X is milliseconds since the epoch. Point 4, unit 3's last, lies within a minute of now.
    EXPECT_NEAR(series(1)->at(4).x(), double(now), 60'000.0);
}

TEST_F(MainWindowOverview, TreeStartsCollapsedWithColouredStates)
{
    OpenOnLine(kSite);
    Set(1, TKind::Online);
    Set(2, TKind::Fault);
    Set(3, TKind::Lost);
    Window->RefreshView();
    TFrmDeviceTree *tree = Window->Tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        EXPECT_FALSE(tree->topLevelItem(i)->isExpanded()) << i;
    // A node's text is the name, two spaces, then the condition in parentheses.
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "HallA-02  (Fault Status)");
    EXPECT_EQ(tree->topLevelItem(1)->data(0, TFrmDeviceTree::kToneRole).toInt(), int(TConditionTone::Critical));
    EXPECT_EQ(tree->topLevelItem(2)->data(0, TFrmDeviceTree::kToneRole).toInt(), int(TConditionTone::NoData));
    EXPECT_EQ(tree->topLevelItem(0)->data(0, TFrmDeviceTree::kToneRole).toInt(), int(TConditionTone::Good));
    // The icon number stays the tree's own; the picture tells fault from lost.
    EXPECT_EQ(tree->topLevelItem(1)->data(0, TFrmDeviceTree::kIconRole).toInt(), kIconAlarm);
    EXPECT_EQ(tree->topLevelItem(1)->data(0, TFrmDeviceTree::kConditionRole).toInt(), int(TUnitCondition::Fault));
    EXPECT_EQ(tree->topLevelItem(2)->data(0, TFrmDeviceTree::kConditionRole).toInt(), int(TUnitCondition::Lost));
    // The icons are rendered at 16 pixels and compared as images, so the check is on the pictures
    // drawn.
    EXPECT_NE(tree->topLevelItem(1)->icon(0).pixmap(16).toImage(), tree->topLevelItem(2)->icon(0).pixmap(16).toImage());

    // The children are there on demand; a rebuild closes the nodes again.
    tree->topLevelItem(1)->setExpanded(true);
    // A unit's child 1 is its graph node. The click opens the graph page and selects address 2.
    tree->TreeView1Click(tree->topLevelItem(1)->child(1));
    EXPECT_EQ(Window->CurrentPage(), TWindowLayout::kGraphPage);
    EXPECT_EQ(Window->GetSelDevAddr(), 2);
    // The rebuild makes the nodes anew, closed, including the one expanded above.
    Window->RebuildDeviceTree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        EXPECT_FALSE(tree->topLevelItem(i)->isExpanded()) << i;
}

TEST_F(MainWindowOverview, PageAndPanelWidthAreKeptAcrossARestart)
{
    // The first start shows the real-time view.
    OpenOnLine(kSite);
    // No MainWindow section is saved yet, so the start page is the real-time one.
    EXPECT_EQ(Window->CurrentPage(), TWindowLayout::kRealTimePage);
    Window->ShowPage(TWindowLayout::kOverviewPage);
    Window->show();
    // 410 goes to the tree panel, the first pane of the splitter.
    Find<QSplitter>("DeviceSplitter")->setSizes({410, 600});
    // A yes to the exit question lets close save the settings.
    ExitAnswer = true;
    Window->close();
    const QByteArray ini = ReadFileBytes(Paths.SettingsFile);
    EXPECT_TRUE(ini.contains("[MainWindow]")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("StartPage=2")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("TreeWidth=410")) << ini.toStdString();
    // The port settings are written in the same save.
    EXPECT_TRUE(ini.contains("ComName=" + Line.SlavePath().toUtf8())) << ini.toStdString();

    // The first window is destroyed before Open builds a new one from the saved file.
    Window.reset();
    Open();
    Window->show();
    // Events are processed so the splitter applies the saved width before it is measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(Window->CurrentPage(), TWindowLayout::kOverviewPage);
    EXPECT_EQ(Find<QWidget>("DevicePanel")->width(), 410);

    // The graph page is kept as well.
    Window->ShowPage(TWindowLayout::kGraphPage);
    // ExitAnswer is still true, so this close saves the graph page.
    Window->close();
    Window.reset();
    Open();
    // The page is checked without showing the window, since Open already takes it from the
    // settings.
    EXPECT_EQ(Window->CurrentPage(), TWindowLayout::kGraphPage);
}
