/*
 * Checks the real-time view of one UPS record: the label texts before and after RefreshView, the
 * charge pipe, the alarm memo, the chart history, and the layouts for each protocol and for
 * single-phase output. The view is built on its own with no engine. Each test fills a TUpsInfo and
 * passes it to RefreshView with a protocol number. The layout calls are separate, so the protocol
 * test sets a layout before refreshing.
 */
#include "gui/model/TFrmRealTimeView.h"

#include "gui/widgets/CaptionApplier.h"
#include "gui/widgets/FlowPipe.h"
#include "gui/widgets/VoltageChart.h"
#include "model/TUpsInfo.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class RealTimeView : public ::testing::Test
{
protected:
    TFrmRealTimeView View;

    template <typename T = QWidget>
    T *Find(const char *name) const
    {
        T *control = View.findChild<T *>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QString TextOf(const char *name) const { return Find<QLabel>(name)->text(); }
};

} // namespace

TEST_F(RealTimeView, FieldsBeforeTheFirstRefresh)
{
    // Before any refresh the value labels hold zero with their units, and the status label is
    // empty.
    EXPECT_EQ(TextOf("stInputV_A"), "0 V");
    EXPECT_EQ(TextOf("stLoadPer_C"), "0 %");
    EXPECT_EQ(TextOf("stDCInputV"), "0");
    EXPECT_EQ(TextOf("lblCMMState"), "CMMState");
    EXPECT_EQ(TextOf("stComStatus"), "");
    EXPECT_EQ(View.VisibleMode(), UpsMode::Standby);
}

TEST_F(RealTimeView, RefreshShowsTheRecord)
{
    TUpsInfo rec;
    rec.LinkState = kLinkOnline;
    rec.State = 4;
    // 219.96 is shown to one decimal as 220.0, and 45.6 percent is rounded to 46.
    rec.InputVolt[0] = 219.96;
    rec.LoadPercent[0] = 45.6;
    rec.BattCapacity = 90;
    rec.InputSupply = 1;
    rec.UpsSupply = 2;
    rec.Para.WorkMode = 1;
    // 0x0100 is shown as two four-digit hex groups, 0100-0000.
    rec.CmmState1 = 0x0100;
    rec.DischargeCurrent = 10.7;
    rec.AlarmCount = 3;
    rec.AlarmList[0] = 17;
    rec.AlarmList[1] = 5000; // no text
    rec.AlarmList[2] = 18;
    // The alarm memo keeps only codes that have a text, one per line, so 5000 drops out between
    // the other two.
    View.RefreshView(rec, 2, 0);

    EXPECT_EQ(TextOf("stInputV_A"), "220.0 V");
    EXPECT_EQ(TextOf("stLoadPer_A"), "46 %");
    EXPECT_EQ(TextOf("stBattCapa"), "90");
    EXPECT_EQ(TextOf("stComStatus"), "Online");
    EXPECT_EQ(View.VisibleMode(), UpsMode::Online);
    EXPECT_EQ(TextOf("stInputPowerSupply"), "Mains Supply");
    EXPECT_EQ(TextOf("stUpsPowerSupply"), "ECO");
    EXPECT_EQ(TextOf("lblCMMState"), "0100-0000");
    EXPECT_EQ(Find<QPlainTextEdit>("MemoAlarm")->toPlainText(), "Battery reverse\nNo battery");
    auto *pipe = Find<FlowPipe>("PipCharge");
    EXPECT_FALSE(pipe->isHidden());
    EXPECT_TRUE(pipe->isFlowing());
    EXPECT_EQ(pipe->direction(), FlowDirection::Reverse);
    // With a discharge current of 10.7, the charge pipe flows in reverse with an interval of 280.
    EXPECT_EQ(pipe->interval(), 280);

    // A supply code without a word keeps the row.
    rec.InputSupply = 9;
    View.RefreshView(rec, 2, 0);
    EXPECT_EQ(TextOf("stInputPowerSupply"), "Mains Supply");

    // A lost device shows no picture and no values.
    rec.State = -1;
    rec.LinkState = kLinkLost;
    View.RefreshView(rec, 2, 0);
    // A lost link replaces the values with a dash and hides both the mode picture and the pipe.
    EXPECT_EQ(TextOf("stInputPowerSupply"), QString::fromUtf8("—"));
    EXPECT_EQ(View.VisibleMode(), UpsMode::None);
    EXPECT_EQ(TextOf("stComStatus"), "Communication lost");
    EXPECT_TRUE(pipe->isHidden());
}

TEST_F(RealTimeView, GraphsStartOverAfter120Refreshes)
{
    TUpsInfo rec;
    rec.LinkState = kLinkOnline;
    rec.InputVolt[0] = 220;
    // Each refresh adds one point to each series. The 120th refresh clears every series, so the
    // 121st starts again with one point.
    for (int i = 0; i < 119; ++i)
        View.RefreshView(rec, 2, 0);
    EXPECT_EQ(View.Chart(1)->series(0)->count(), 119);
    EXPECT_EQ(View.Chart(2)->series(2)->count(), 119);
    View.RefreshView(rec, 2, 0);
    EXPECT_EQ(View.Chart(1)->series(0)->count(), 0);
    EXPECT_EQ(View.Chart(2)->series(0)->count(), 0);
    View.RefreshView(rec, 2, 0);
    EXPECT_EQ(View.Chart(1)->series(0)->count(), 1);
}

TEST_F(RealTimeView, ProtocolLayouts)
{
    auto *inner = Find<QTabWidget>("bsSkinPageControl2");
    TUpsInfo rec;
    rec.LinkState = kLinkOnline;
    rec.SysState = 0x1234;
    rec.ChargeCurrent = 5;

    // HideUnusedRows hides panel 9 and the input switch until a protocol layout shows them.
    View.HideUnusedRows();
    EXPECT_TRUE(Find("AdvPanel9")->isHidden());
    EXPECT_TRUE(Find("stInputSwitch")->isHidden());

    // Protocol 1 swaps which panels show and hides the inner tab bar on sheet 3. It also blanks
    // the system state, narrows the code group to 170 and hides the pipe.
    View.SetProtocolLayout(1);
    View.RefreshView(rec, 1, 0);
    EXPECT_TRUE(Find("AdvPanel6")->isHidden());
    EXPECT_FALSE(Find("AdvPanel9")->isHidden());
    EXPECT_TRUE(inner->tabBar()->isHidden());
    EXPECT_EQ(inner->currentWidget(), Find("bsSkinTabSheet3"));
    EXPECT_EQ(TextOf("lbSysState"), "");
    EXPECT_EQ(Find<QGroupBox>("grpCode")->maximumWidth(), 170);
    EXPECT_TRUE(Find("PipCharge")->isHidden());
    // A value no protocol serves leaves the layout as it was.
    View.SetProtocolLayout(7);
    EXPECT_TRUE(Find("AdvPanel6")->isHidden());
    EXPECT_TRUE(inner->tabBar()->isHidden());

    // Protocols 0, 3 and 2 share the full layout, which restores the 222 width and shows SysState
    // 0x1234 as 1234.
    for (quint8 protocol : {0, 3, 2}) {
        View.SetProtocolLayout(protocol);
        View.RefreshView(rec, protocol, 0);
        EXPECT_FALSE(Find("AdvPanel6")->isHidden()) << int(protocol);
        EXPECT_FALSE(Find("AdvPanel9")->isHidden());
        EXPECT_FALSE(inner->tabBar()->isHidden());
        EXPECT_FALSE(Find("PipCharge")->isHidden());
    }
    EXPECT_EQ(Find<QGroupBox>("grpCode")->maximumWidth(), 222);
    EXPECT_EQ(TextOf("lbSysState"), "1234");
}

TEST_F(RealTimeView, SinglePhaseOutput)
{
    View.ApplyLanguage(0);
    // The single-phase layout hides the B and C phase controls and the second series of chart 2.
    // Chart 1 keeps its second series.
    View.SetSinglePhaseLayout(0);
    for (const char *name : {"lbOutputB", "iAGOutPutV_C", "stOutputV_B", "iLedBarB", "stLoadPer_C", "bsSkinStdLabel7"})
        EXPECT_FALSE(Find(name)->isVisibleTo(&View)) << name;
    for (const char *name : {"lbOutputA", "iAGOutPutV_A", "iLedBarA", "stLoadPer_A"})
        EXPECT_TRUE(Find(name)->isVisibleTo(&View)) << name;
    EXPECT_EQ(TextOf("lbOutputA"), "Output Volt.");
    EXPECT_FALSE(View.Chart(2)->series(1)->isVisible());
    EXPECT_TRUE(View.Chart(1)->series(1)->isVisible());

    // With language 1 the output caption is rewritten in Chinese. It stays until ApplyLanguage
    // sets the phase caption again.
    View.SetSinglePhaseLayout(1);
    EXPECT_EQ(TextOf("lbOutputA"), QString::fromUtf8("输出电压"));
    // The next language switch brings back the phase caption.
    View.ApplyLanguage(0);
    EXPECT_EQ(TextOf("lbOutputA"), "Output A Phase V");
}
