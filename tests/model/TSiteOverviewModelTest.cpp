/*
 * Checks the site overview table model and its filter proxy. Each test registers units in a device
 * list with matching records. Refresh then hands the model one snapshot of list, records, port
 * state, protocol, clock and language. The model builds one row per unit with a bus address, shows
 * values only for answering units and reports changes in place, while the filter sorts and narrows
 * the rows by text and condition. QAbstractItemModelTester watches both models and stops a test on
 * any inconsistent model signal.
 */
#include "model/TSiteOverviewModel.h"

#include "model/TDeviceList.h"
#include "model/TDeviceNode.h"
#include "model/TUpsInfoTable.h"
#include "support/SiteRecords.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using SiteRecords::TKind;

namespace {

// A fixed clock in milliseconds keeps the age texts exact: a last reply at kNow - 2'000 reads "2 s
// ago".
constexpr qint64 kNow = 1'800'000'000'000;

class SiteOverview : public ::testing::Test
{
protected:
    TDeviceList Devices;
    TUpsInfoTable Records;
    TSiteOverviewModel Model;
    TSiteOverviewFilter Filter;
    // Fatal mode ends the test at the first broken model rule; the testers are declared after
    // Model and Filter so both exist when they attach.
    QAbstractItemModelTester ModelTester{&Model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester FilterTester{&Filter, QAbstractItemModelTester::FailureReportingMode::Fatal};
    bool PortOpened = true;
    quint8 Protocol = 2;
    quint8 Language = 0;

    // The source is set after both testers attach, so the proxy's setup is checked as well.
    SiteOverview() { Filter.setSourceModel(&Model); }

    // Registers a unit and fills its record for the given kind; the model sees it only at the next
    // Refresh.
    void Add(quint8 addr, const char *name, TKind kind, qint64 lastReplyMs = kNow - 2'000)
    {
        Devices.AddDevice(TDeviceNode::Make(addr, QString::fromUtf8(name)));
        SiteRecords::Fill(Records[addr], kind, lastReplyMs);
    }

    void Refresh(qint64 now = kNow)
    {
        // Each refresh passes the current fields, so a test changes PortOpened, Protocol or
        // Language and then calls this.
        Model.Refresh({Devices, Records, PortOpened, Protocol, now, Language});
    }

    // Display text of a cell in source-model order, before any sorting or filtering.
    QString Cell(int row, int column) const { return Model.index(row, column).data().toString(); }

    // Names in the order the filter shows them.
    QStringList Shown() const
    {
        QStringList names;
        for (int row = 0; row < Filter.rowCount(); ++row)
            names << Filter.index(row, TSiteOverviewModel::kName).data().toString();
        return names;
    }
};

} // namespace

TEST_F(SiteOverview, RowsShowValuesOnlyForUnitsThatAnswer)
{
    Add(3, "Hall-A-01", TKind::Online);
    Add(7, "Hall-A-02", TKind::Battery);
    Add(9, "Hall-A-03", TKind::Lost, kNow - 95'000);
    Add(11, "Hall-A-04", TKind::CommError);
    Add(12, "Hall-A-05", TKind::Overload);
    Add(14, "Hall-A-06", TKind::Lost, 0); // never answered
    Refresh();
    ASSERT_EQ(Model.rowCount(), 6);

    // Lost and error rows dash every value column but keep the age of their last reply, and a unit
    // that never replied shows a dash there too; the overload row joins mode and condition with a
    // middle dot.
    const struct { int row; const char *cells[TSiteOverviewModel::kColumnCount]; } cases[] = {
        {0, {"Hall-A-01", "3", "Online", "230 / 231 / 232", "220.0", "50", "100", "45", "0", "2 s ago"}},
        {1, {"Hall-A-02", "7", "Battery Status", "0 / 0 / 0", "220.0", "50", "71", "18", "0", "2 s ago"}},
        {2, {"Hall-A-03", "9", "Communication lost", "—", "—", "—", "—", "—", "—", "95 s ago"}},
        // Replies are missing: the last ones are no longer current either.
        {3, {"Hall-A-04", "11", "Communication Error", "—", "—", "—", "—", "—", "—", "2 s ago"}},
        {4, {"Hall-A-05", "12", "Online · Overload", "230 / 231 / 232", "220.0", "112", "100", "45", "1", "2 s ago"}},
        {5, {"Hall-A-06", "14", "Communication lost", "—", "—", "—", "—", "—", "—", "—"}},
    };
    for (const auto &c : cases)
        for (int column = 0; column < TSiteOverviewModel::kColumnCount; ++column)
            EXPECT_EQ(Cell(c.row, column), QString::fromUtf8(c.cells[column])) << c.row << "," << column;

    // The state tooltip names the condition alone.
    EXPECT_EQ(Model.index(4, TSiteOverviewModel::kState).data(Qt::ToolTipRole).toString(), "Overload");
    // The lost row has the no-data tone and is flagged as not answering.
    EXPECT_EQ(Model.index(2, 0).data(TSiteOverviewModel::kToneRole).toInt(), int(TConditionTone::NoData));
    EXPECT_FALSE(Model.index(2, 0).data(TSiteOverviewModel::kAnsweringRole).toBool());
    // Only the two lost units count as Lost; the error unit is counted apart, out of six in total.
    EXPECT_EQ(Model.Counts().Of(TUnitCondition::Lost), 2);
    EXPECT_EQ(Model.Counts().Total, 6);

    // With the port closed no unit has current values.
    PortOpened = false;
    Refresh();
    for (int row = 0; row < Model.rowCount(); ++row) {
        EXPECT_EQ(Cell(row, TSiteOverviewModel::kOutput), "—") << row;
        EXPECT_EQ(Cell(row, TSiteOverviewModel::kState), "Communication lost") << row;
    }
    // With the port closed, all six units count as Lost.
    EXPECT_EQ(Model.Counts().Of(TUnitCondition::Lost), 6);
}

TEST_F(SiteOverview, RorizuUnitsShowNoBatteryCharge)
{
    Add(1, "R1", TKind::Online);
    // Under protocol 1 the battery column shows a dash, while the support column still shows the
    // value.
    Protocol = 1;
    Refresh();
    EXPECT_EQ(Cell(0, TSiteOverviewModel::kBattery), "—");
    EXPECT_EQ(Cell(0, TSiteOverviewModel::kSupport), "45");
}

TEST_F(SiteOverview, StateColumnSortsByAttention)
{
    Add(1, "u-online", TKind::Online);
    Add(2, "u-lost", TKind::Lost);
    Add(3, "u-alarm", TKind::Alarm);
    Add(4, "u-battery", TKind::Battery);
    Add(5, "u-overload", TKind::Overload);
    Add(6, "u-fault", TKind::Fault);
    Add(7, "u-bypass", TKind::Bypass);
    Add(8, "u-epo", TKind::Epo);
    Add(9, "u-standby", TKind::Standby);
    Add(10, "u-error", TKind::CommError);
    Refresh();
    // Ascending by state puts the units needing most attention first; fault and EPO rank alike, so
    // list order, address 6 before 8, decides between them.
    Filter.sort(TSiteOverviewModel::kState, Qt::AscendingOrder);
    // Alike rows keep their list order: the fault before the EPO.
    EXPECT_EQ(Shown(), QStringList({"u-fault", "u-epo", "u-battery", "u-overload", "u-alarm", "u-lost", "u-error",
                                    "u-bypass", "u-standby", "u-online"}));

    // The order follows the values as they change, without a new sort.
    SiteRecords::Fill(Records[1], TKind::Fault);
    // After the refresh, unit 1, now faulted, ties with the fault and EPO rows and comes first by
    // list order, with no new sort call.
    Refresh();
    EXPECT_EQ(Shown().mid(0, 3), QStringList({"u-online", "u-fault", "u-epo"}));
}

TEST_F(SiteOverview, ValueColumnsSortByNumberWithMissingValuesLast)
{
    Add(1, "a", TKind::Online);
    Add(2, "b", TKind::Lost);
    Add(3, "c", TKind::Overload);
    Add(4, "d", TKind::Battery);
    Refresh();
    // Each descending list here is the ascending one read backwards, so the lost unit b, with no
    // values, comes last ascending and first descending.
    const struct { int column; Qt::SortOrder order; QStringList names; } cases[] = {
        {TSiteOverviewModel::kLoad, Qt::AscendingOrder, {"a", "d", "c", "b"}},
        {TSiteOverviewModel::kLoad, Qt::DescendingOrder, {"b", "c", "d", "a"}},
        {TSiteOverviewModel::kBattery, Qt::AscendingOrder, {"d", "a", "c", "b"}},
        {TSiteOverviewModel::kAddr, Qt::DescendingOrder, {"d", "c", "b", "a"}},
        {TSiteOverviewModel::kName, Qt::DescendingOrder, {"d", "c", "b", "a"}},
    };
    for (const auto &c : cases) {
        Filter.sort(c.column, c.order);
        EXPECT_EQ(Shown(), c.names) << c.column << " " << c.order;
    }
    // A unit that never answered is the oldest of all.
    Records[2].LastReplyMs = 0;
    // Ages now: b never replied, c 60 s, a and d 2 s; descending puts b first as the oldest, then
    // c, then d and a.
    Records[3].LastReplyMs = kNow - 60'000;
    Refresh();
    Filter.sort(TSiteOverviewModel::kLastReply, Qt::DescendingOrder);
    EXPECT_EQ(Shown(), QStringList({"b", "c", "d", "a"}));
}

TEST_F(SiteOverview, FiltersByTextAndState)
{
    Add(1, "HallA-R01", TKind::Online);
    Add(10, "HallA-R02", TKind::Fault);
    Add(17, "HallB-R01", TKind::Battery);
    Add(21, "HallB-R02", TKind::Lost);
    Refresh();
    // Text is trimmed and matched against names without regard to case; a number matches an
    // address only when equal, so "7" finds nothing though 17 contains it. Text and condition both
    // have to match, and needing attention covers fault, battery and lost but not online.
    const struct { const char *text; int condition; QStringList names; } cases[] = {
        {"", TSiteOverviewFilter::kAllUnits, {"HallA-R01", "HallA-R02", "HallB-R01", "HallB-R02"}},
        {"hallb", TSiteOverviewFilter::kAllUnits, {"HallB-R01", "HallB-R02"}},
        {" R01 ", TSiteOverviewFilter::kAllUnits, {"HallA-R01", "HallB-R01"}},
        {"10", TSiteOverviewFilter::kAllUnits, {"HallA-R02"}},
        {"7", TSiteOverviewFilter::kAllUnits, {}}, // an address is matched whole: not 17
        {"17", TSiteOverviewFilter::kAllUnits, {"HallB-R01"}},
        {"", TSiteOverviewFilter::kNeedingAttention, {"HallA-R02", "HallB-R01", "HallB-R02"}},
        {"", int(TUnitCondition::Lost), {"HallB-R02"}},
        {"HallA", TSiteOverviewFilter::kNeedingAttention, {"HallA-R02"}},
        {"", int(TUnitCondition::Overload), {}},
    };
    for (const auto &c : cases) {
        Filter.SetText(QString::fromUtf8(c.text));
        Filter.SetConditionFilter(c.condition);
        EXPECT_EQ(Shown(), c.names) << c.text << " " << c.condition;
    }

    // A unit that comes back leaves the "lost" filter at the next refresh.
    Filter.SetText(QString());
    // The filter is checked again at each refresh, so the unit back online drops out of the lost
    // filter without a new setting.
    Filter.SetConditionFilter(int(TUnitCondition::Lost));
    SiteRecords::Fill(Records[21], TKind::Online);
    Refresh();
    EXPECT_EQ(Filter.rowCount(), 0);
}

TEST_F(SiteOverview, RefreshRewritesRowsInPlace)
{
    for (quint8 addr = 1; addr <= 20; ++addr)
        Add(addr, "u", TKind::Online, kNow - 1'000);
    Refresh();
    // The spies connect after the first refresh, so only later refreshes are counted.
    QSignalSpy resets(&Model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&Model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&Model, &QAbstractItemModel::dataChanged);

    // Nothing changed: nothing is reported.
    Refresh();
    // A refresh with unchanged records emits no dataChanged.
    EXPECT_EQ(changes.count(), 0);

    // Two units changed: one report spanning them, no new rows.
    SiteRecords::Fill(Records[5], TKind::Battery, kNow - 1'000);
    SiteRecords::Fill(Records[9], TKind::Lost, kNow - 1'000);
    Refresh();
    // Units 5 and 9 sit in rows 4 and 8; a single dataChanged spans row 4, column 0 to row 8, last
    // column, rows 5 to 7 included.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<QModelIndex>(), Model.index(4, 0));
    EXPECT_EQ(changes[0][1].value<QModelIndex>(), Model.index(8, TSiteOverviewModel::kColumnCount - 1));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 0);

    // A change of the list makes the rows again.
    Devices.AddDevice(TDeviceNode::Make(30, u"new"));
    // A changed device list resets the model rather than inserting a row.
    Refresh();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(Model.rowCount(), 21);
    // Positions count from 1 along the device list, so the 21st device is row 20, and position 22
    // has no row, giving -1.
    EXPECT_EQ(Model.RowOfPosition(21), 20);
    EXPECT_EQ(Model.RowOfPosition(22), -1);
}

TEST_F(SiteOverview, UnitsWithoutABusAddressAreLeftOut)
{
    Add(4, "four", TKind::Online);
    // A unit at address 0 gets no row but still takes a list position, so the unit at address 6 is
    // position 3 and row 1.
    Devices.AddDevice(TDeviceNode::Make(0, u"nowhere"));
    Add(6, "six", TKind::Online);
    Refresh();
    ASSERT_EQ(Model.rowCount(), 2);
    EXPECT_EQ(Model.index(1, 0).data(TSiteOverviewModel::kPositionRole).toInt(), 3);
    EXPECT_EQ(Model.RowOfPosition(3), 1);
}

TEST_F(SiteOverview, LanguageChangesHeadersAndWords)
{
    Add(1, "u1", TKind::Battery);
    Add(2, "u2", TKind::Lost, kNow - 30'000);
    Refresh();
    QSignalSpy headers(&Model, &QAbstractItemModel::headerDataChanged);
    Language = 1;
    // Changing only the language emits one headerDataChanged and rewords the headers, states and
    // ages.
    Refresh();
    EXPECT_EQ(headers.count(), 1);
    EXPECT_EQ(Model.headerData(TSiteOverviewModel::kLastReply, Qt::Horizontal).toString(), QString::fromUtf8("最后应答"));
    EXPECT_EQ(Cell(0, TSiteOverviewModel::kState), QString::fromUtf8("电池状态"));
    EXPECT_EQ(Cell(1, TSiteOverviewModel::kState), QString::fromUtf8("通讯中断"));
    EXPECT_EQ(Cell(1, TSiteOverviewModel::kLastReply), QString::fromUtf8("30秒前"));

    // The choices list has two entries ahead of one per condition: index 1 is the
    // needing-attention filter and index 2 the first condition.
    const auto choices = TSiteOverviewFilter::Choices(1);
    ASSERT_EQ(choices.size(), size_t(2 + kUnitConditionCount));
    EXPECT_EQ(choices[1].Filter, TSiteOverviewFilter::kNeedingAttention);
    EXPECT_EQ(choices[1].Text, QString::fromUtf8("需要关注"));
    EXPECT_EQ(choices[2].Text, QString::fromUtf8("故障"));
}
