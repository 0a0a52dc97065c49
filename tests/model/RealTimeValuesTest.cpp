/*
 * Checks RealTimeValuesOf, which turns one unit's record into the texts, mode, alarm lines and
 * battery flow of a real-time view, given the protocol, the language and whether the port is open.
 * Values are rounded into fixed text formats, and some rows depend on the protocol. Unknown supply
 * codes leave rows unset. A unit that is not answering, or a closed port, masks every value with a
 * dash.
 */
#include "model/RealTimeValues.h"

#include "model/TUpsInfo.h"

#include <gtest/gtest.h>

namespace {

// A record of a unit that answers: its values are shown as they are.
TUpsInfo Answering()
{
    // Only the link state is set; every other field keeps its default, so each test sets just what
    // it checks.
    TUpsInfo rec;
    rec.LinkState = kLinkOnline;
    return rec;
}

} // namespace

TEST(RealTimeValues, ValueFields)
{
    TUpsInfo rec = Answering();
    // Rounding to the shown precision: 219.96 gives "220.0 V", 45.6 gives "46 %", 49.96 gives
    // "50.0" and 432.25 gives "432.3", while an unset phase reads "0.0 V".
    rec.InputVolt[0] = 219.96;
    rec.OutputVolt[2] = 230.04;
    rec.LoadPercent[0] = 45.6;
    rec.OutputFreq = 49.96;
    rec.DcVolt = 432.25;
    rec.BattCapacity = 87;
    rec.BattBackupTime = -1; // 0xFFFF minutes on the wire
    const TRealTimeValues v = RealTimeValuesOf(rec, 2, 0);
    EXPECT_EQ(v.InputVoltText[0], "220.0 V");
    EXPECT_EQ(v.InputVoltText[1], "0.0 V");
    EXPECT_EQ(v.OutputVoltText[2], "230.0 V");
    EXPECT_EQ(v.LoadPercentText[0], "46 %");
    EXPECT_EQ(v.OutputFreqText, "50.0");
    EXPECT_EQ(v.DcVoltText, "432.3");
    EXPECT_EQ(v.BattCapacityText, "87");
    EXPECT_EQ(v.BattBackupTimeText, "65535");
}

TEST(RealTimeValues, ModeAndStateText)
{
    // State 10 maps to the Standby mode with its own state text; state -1 gives no mode and the
    // lost-communication text in the chosen language.
    const struct { std::int32_t state; quint8 language; UpsMode mode; const char *text; } cases[] = {
        {4, 0, UpsMode::Online, "Online"},
        {6, 0, UpsMode::Test, "Battery Self-Test"},
        {10, 0, UpsMode::Standby, "Maintain Bypass Status"},
        {-1, 0, UpsMode::None, "Communication lost"},
        {-1, 1, UpsMode::None, "通讯中断"},
    };
    for (const auto &c : cases) {
        TUpsInfo rec = Answering();
        rec.State = c.state;
        const TRealTimeValues v = RealTimeValuesOf(rec, 2, c.language);
        EXPECT_EQ(v.Mode, c.mode) << c.state;
        EXPECT_EQ(v.StateText, QString::fromUtf8(c.text)) << c.state;
    }
}

TEST(RealTimeValues, SupplyTexts)
{
    // Supply texts are optional: a known code yields words, code 3 yields none so the view keeps
    // what it showed, and UPS supply 2 reads "ECO" rather than "Bypass Supply" when Para.WorkMode
    // is 1.
    const struct { std::uint8_t input; std::uint8_t ups; std::int32_t workMode; quint8 language;
                   std::optional<QString> inputText; std::optional<QString> upsText; } cases[] = {
        {0, 0, 0, 0, "No Supply", "No Supply"},
        {1, 1, 0, 0, "Mains Supply", "Inverter Supply"},
        {2, 2, 0, 0, "Battery Supply", "Bypass Supply"},
        {2, 2, 1, 0, "Battery Supply", "ECO"},
        {1, 2, 0, 1, QString::fromUtf8("市电供电"), QString::fromUtf8("旁路供电")},
        {3, 3, 0, 0, std::nullopt, std::nullopt}, // unknown codes leave the rows as they were
    };
    for (const auto &c : cases) {
        TUpsInfo rec = Answering();
        rec.InputSupply = c.input;
        rec.UpsSupply = c.ups;
        rec.Para.WorkMode = c.workMode;
        const TRealTimeValues v = RealTimeValuesOf(rec, 2, c.language);
        EXPECT_EQ(v.InputSupplyText, c.inputText) << int(c.input);
        EXPECT_EQ(v.UpsSupplyText, c.upsText) << int(c.ups);
    }
}

TEST(RealTimeValues, StatusWordsAndSystemWordsByProtocol)
{
    TUpsInfo rec = Answering();
    rec.CmmState1 = 0x0100;
    rec.CmmState2 = 0xABCD;
    rec.InvAlarm2 = 0x0F;
    rec.SysState = 0x1234;
    rec.SysAlarm = 0xFFFF;
    rec.UpsStateCode = 7;
    rec.State = 4;
    // Status words show as four upper-case hex digits each, paired with a dash, and the UPS state
    // as code(state); none of these depend on the protocol.
    for (quint8 protocol : {0, 1, 2, 3}) {
        const TRealTimeValues v = RealTimeValuesOf(rec, protocol, 0);
        EXPECT_EQ(v.CmmStateText, "0100-ABCD");
        EXPECT_EQ(v.InvAlarmText, "0000-000F");
        EXPECT_EQ(v.UpsStateText, "7(4)");
        // System words are shown only for protocols 0 and 2; otherwise their texts are empty and
        // the group width drops from 222 to 170.
        const bool system = protocol == 0 || protocol == 2;
        EXPECT_EQ(v.SystemWordsShown, system) << int(protocol);
        EXPECT_EQ(v.SysStateText, system ? "1234" : "") << int(protocol);
        EXPECT_EQ(v.SysAlarmText, system ? "FFFF" : "") << int(protocol);
        EXPECT_EQ(StatusWordGroupWidth(v.SystemWordsShown), system ? 222 : 170);
    }
}

TEST(RealTimeValues, AlarmLinesSkipCodesWithoutTextAndStayInsideTheList)
{
    TUpsInfo rec = Answering();
    rec.AlarmCount = 3;
    rec.AlarmList[0] = 17;
    rec.AlarmList[1] = 5000; // no text
    rec.AlarmList[2] = 18;
    // Codes 17 and 18 give their lines, and 5000, which has no text, is skipped rather than shown
    // blank.
    EXPECT_EQ(RealTimeValuesOf(rec, 2, 0).AlarmLines, (QStringList{"Battery reverse", "No battery"}));

    // A count beyond the list reads no further than its end.
    rec.AlarmList.fill(9);
    // With the count at 255 and every entry set to 9, which has a text, the line count equals
    // kAlarmListSize, so the count is capped at the list.
    rec.AlarmCount = 255;
    EXPECT_EQ(RealTimeValuesOf(rec, 2, 0).AlarmLines.size(), kAlarmListSize);
}

TEST(RealTimeValues, BatteryFlowFollowsTheRecord)
{
    TUpsInfo rec = Answering();
    rec.LinkState = kLinkOnline;
    rec.State = 5;
    rec.CmmState1 = 0x0100;
    rec.DischargeCurrent = 10.7;
    // For this record the flow is shown reversed under protocol 2, while under protocol 1 the same
    // record shows no flow.
    const BatteryFlow reverse = RealTimeValuesOf(rec, 2, 0).Flow;
    EXPECT_EQ(reverse, (BatteryFlow{true, true, FlowDirection::Reverse, 280}));
    EXPECT_FALSE(RealTimeValuesOf(rec, 1, 0).Flow.visible);
}

TEST(RealTimeValues, AUnitNotAnsweringShowsNoData)
{
    TUpsInfo rec = Answering();
    rec.State = 4;
    rec.InputVolt[0] = 231.0;
    rec.OutputVolt[0] = 220.0;
    rec.LoadPercent[0] = 45;
    rec.InputSupply = 1;
    rec.UpsSupply = 1;
    rec.CmmState1 = 0x4400;
    rec.AlarmCount = 1;
    rec.AlarmList[0] = 9;
    rec.ChargeCurrent = 5;
    // Link error, link lost and a closed port all count as not answering; only kLinkError gives
    // the error wording, and a closed port reads as lost even with the link online.
    const struct { std::uint8_t link; bool portOpened; quint8 language; const char *state; const char *noData; } cases[] = {
        {kLinkError, true, 0, "Communication Error", "no data"},
        {kLinkLost, true, 0, "Communication lost", "no data"},
        {kLinkOnline, false, 0, "Communication lost", "no data"}, // port closed
        {kLinkLost, true, 1, "通讯中断", "无数据"},
    };
    for (const auto &c : cases) {
        rec.LinkState = c.link;
        const TRealTimeValues v = RealTimeValuesOf(rec, 2, c.language, c.portOpened);
        EXPECT_TRUE(v.NoData);
        EXPECT_EQ(v.NoDataText, QString::fromUtf8(c.noData));
        EXPECT_EQ(v.StateText, QString::fromUtf8(c.state));
        EXPECT_EQ(v.Mode, UpsMode::None);
        // Every value set above is nonzero, so a dash here proves masking rather than a default;
        // the supply texts are dereferenced because they hold a dash instead of staying unset.
        for (const QString &text : {v.InputVoltText[0], v.OutputVoltText[0], v.LoadPercentText[0], v.OutputFreqText,
                                    v.DcVoltText, v.BattBackupTimeText, v.BattCapacityText, *v.InputSupplyText,
                                    *v.UpsSupplyText, v.CmmStateText, v.UpsStateText, v.SysStateText})
            EXPECT_EQ(text, QString::fromUtf8("—")) << c.state;
        EXPECT_EQ(v.InputVolt[0], 0.0); // the gauges rest
        EXPECT_EQ(v.LoadPercent[0], 0.0);
        EXPECT_TRUE(v.AlarmLines.isEmpty());
        EXPECT_FALSE(v.Flow.visible);
    }
    rec.LinkState = kLinkOnline;
    // Back online with the port open, the same record shows data again.
    EXPECT_FALSE(RealTimeValuesOf(rec, 2, 0, true).NoData);
}
