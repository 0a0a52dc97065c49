/*
 * Turns one unit's status record into the ready-made numbers and texts of the real-time view.
 * RealTimeValuesOf first asks UnitAnswering. A unit that is not answering gets NoDataValues, which
 * puts the no-data mark in every text and builds the battery flow from a lost link, so nothing of
 * the old record is shown. An answering unit gets its three phase readings copied, its panel
 * values formatted, its supply codes turned into words, its status words written as hex pairs, its
 * alarm codes turned into lines and its battery flow built from the record. The protocol only
 * decides whether the two system words are filled.
 */
#include "model/RealTimeValues.h"

#include "model/CodeTexts.h"
#include "model/RealTimeViewTexts.h"
#include "model/TProtocolTraits.h"
#include "model/TUpsInfo.h"
#include "model/UnitCondition.h"
#include "model/UpsInfoRules.h"
#include "model/ValueFormat.h"
#include "serial/HexHelpers.h"

namespace {

QString Hex(quint16 word)
{
    return QString::fromLatin1(WordToHex4(word));
}

QString WordPair(quint16 first, quint16 second)
{
    return Hex(first) + QLatin1Char('-') + Hex(second);
}

// Codes 0 to 2 have words; any other code gives no value, so the view's row keeps the text it had.
std::optional<QString> InputSupplyText(quint8 code, const TSupplyTexts &texts)
{
    switch (code) {
    case 0: return texts.NoSupply;
    case 1: return texts.Mains;
    case 2: return texts.Battery;
    default: return std::nullopt;
    }
}

std::optional<QString> UpsSupplyText(quint8 code, qint32 workMode, const TSupplyTexts &texts)
{
    switch (code) {
    case 0: return texts.NoSupply;
    case 1: return texts.Inverter;
    // Code 2 reads as ECO when the record's work mode is 1 and as bypass otherwise.
    case 2: return workMode == 1 ? texts.Eco : texts.Bypass;
    default: return std::nullopt;
    }
}

// A protocol value without a traits entry shows no system words.
bool HasSystemWords(quint8 protocol)
{
    const TProtocolTraits *traits = ProtocolTraits(protocol);
    return traits && traits->ShowsSystemWords;
}

} // namespace

namespace {

// The number arrays keep their zero start values, so the gauges and bars rest at zero.
TRealTimeValues NoDataValues(const TUpsInfo &rec, quint8 protocol, quint8 language, bool portOpened)
{
    TRealTimeValues v;
    v.NoData = true;
    v.NoDataText = NoDataCaption(language);
    const QString none = NoDataText();
    for (int phase = 0; phase < 3; ++phase) {
        v.InputVoltText[phase] = none;
        v.OutputVoltText[phase] = none;
        v.LoadPercentText[phase] = none;
    }
    v.OutputFreqText = none;
    v.DcVoltText = none;
    v.BattBackupTimeText = none;
    v.BattCapacityText = none;
    v.Mode = UpsMode::None;
    // Unlike the value fields, the state text is still worked out from the record and the port.
    v.StateText = UnitStateText(rec, portOpened, language);
    v.InputSupplyText = none;
    v.UpsSupplyText = none;
    v.CmmStateText = none;
    v.InvStateText = none;
    v.CmmAlarmText = none;
    v.InvAlarmText = none;
    v.UpsStateText = none;
    v.SystemWordsShown = HasSystemWords(protocol);
    if (v.SystemWordsShown) {
        v.SysStateText = none;
        v.SysAlarmText = none;
    }
    // The flow is built from a lost link and the protocol alone, whatever link state, state or
    // currents the record holds.
    BatteryFlowInput flow;
    flow.linkState = kLinkLost;
    flow.protocol = protocol;
    v.Flow = BatteryFlowFor(flow);
    return v;
}

} // namespace

TRealTimeValues RealTimeValuesOf(const TUpsInfo &rec, quint8 protocol, quint8 language, bool portOpened)
{
    if (!UnitAnswering(rec, portOpened))
        return NoDataValues(rec, protocol, language, portOpened);
    TRealTimeValues v;
    for (int phase = 0; phase < 3; ++phase) {
        v.InputVolt[phase] = rec.InputVolt[phase];
        v.OutputVolt[phase] = rec.OutputVolt[phase];
        v.LoadPercent[phase] = rec.LoadPercent[phase];
        v.InputVoltText[phase] = FormatVoltage(rec.InputVolt[phase]);
        v.OutputVoltText[phase] = FormatVoltage(rec.OutputVolt[phase]);
        v.LoadPercentText[phase] = FormatLoadPercent(rec.LoadPercent[phase]);
    }
    v.OutputFreqText = FormatFixed(rec.OutputFreq, 1);
    v.DcVoltText = FormatFixed(rec.DcVolt, 1);
    // The support time is an unsigned minute count on the wire.
    v.BattBackupTimeText = QString::number(static_cast<quint16>(rec.BattBackupTime));
    v.BattCapacityText = QString::number(rec.BattCapacity);

    v.Mode = ModeForState(rec.State);
    // An unknown state is shown as the link-down text, while ModeForState above still gets the raw
    // state.
    v.StateText = GetStateText(rec.State == kStateUnknown ? kStateLinkDown : rec.State, language);

    const TSupplyTexts supply = SupplyTexts(language);
    v.InputSupplyText = InputSupplyText(rec.InputSupply, supply);
    v.UpsSupplyText = UpsSupplyText(rec.UpsSupply, rec.Para.WorkMode, supply);

    v.CmmStateText = WordPair(rec.CmmState1, rec.CmmState2);
    v.InvStateText = WordPair(rec.InvState1, rec.InvState2);
    v.CmmAlarmText = WordPair(rec.CmmAlarm1, rec.CmmAlarm2);
    v.InvAlarmText = WordPair(rec.InvAlarm1, rec.InvAlarm2);
    v.UpsStateText = QString::number(rec.UpsStateCode) + QLatin1Char('(') + QString::number(rec.State)
                     + QLatin1Char(')');
    v.SystemWordsShown = HasSystemWords(protocol);
    if (v.SystemWordsShown) {
        v.SysStateText = Hex(rec.SysState);
        v.SysAlarmText = Hex(rec.SysAlarm);
    }

    // The count is capped at the list's size so a larger count never reads past AlarmList; codes
    // without text are left out, so there can be fewer lines than alarms.
    const int alarms = std::min<int>(rec.AlarmCount, kAlarmListSize);
    for (int i = 0; i < alarms; ++i) {
        const QString text = GetAlarmText(rec.AlarmList[static_cast<size_t>(i)], language);
        if (!text.isEmpty())
            v.AlarmLines << text;
    }

    BatteryFlowInput flow;
    flow.linkState = rec.LinkState;
    flow.protocol = protocol;
    flow.state = rec.State;
    flow.cmmState1 = rec.CmmState1;
    flow.cmmAlarm2 = rec.CmmAlarm2;
    flow.chargeCurrent = rec.ChargeCurrent;
    flow.dischargeCurrent = rec.DischargeCurrent;
    v.Flow = BatteryFlowFor(flow);
    return v;
}

// The group is 52 wider when it also holds the two system words.
int StatusWordGroupWidth(bool systemWordsShown)
{
    return systemWordsShown ? 222 : 170;
}
