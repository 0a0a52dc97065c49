/*
 * Turns one unit's status record, plus the facts kept outside it in TUnitFacts, into NUT variables
 * in NUT's names and units. Variables appends every value in no set order and sorts the list by
 * name at the end. StatusFlags builds ups.status from small predicates over the record, and the
 * Unit* functions export the same predicates so other services judge these conditions the same
 * way. Phase counts come from TUnitFacts::Phases, which TPhases::Note has to have fed from earlier
 * records. Description looks up GET DESC texts in a fixed table.
 */
#include "service/NutVariables.h"

#include "model/CodeTexts.h"
#include "model/TUpsInfo.h"
#include "model/UnitCondition.h"
#include "model/UpsInfoRules.h"
#include "model/TProtocolTraits.h"
#include "service/NutText.h"

#include <QByteArrayList>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace NutVariables {

namespace {

// The language index AlarmText passes to GetAlarmText, so ups.alarm always holds the English
// texts.
constexpr quint8 kEnglish = 0;

// Scans only the first AlarmCount entries, capped at kAlarmListSize so a larger count cannot read
// past the list; true as soon as one active code is in `codes`, and false for an empty `codes`.
bool HasAlarm(const TUpsInfo &rec, std::initializer_list<qint32> codes)
{
    const auto end = rec.AlarmList.begin() + std::min<int>(rec.AlarmCount, kAlarmListSize);
    return std::any_of(rec.AlarmList.begin(), end, [codes](qint32 code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    });
}

int PhaseCount(bool threePhase)
{
    // A side counts as one phase or three; there is no two-phase case.
    return threePhase ? 3 : 1;
}

bool OnBattery(const TUpsInfo &rec)
{
    // The leading :: picks the global function; inside NutVariables an unqualified call would find
    // NutVariables::UnitOnBattery, which calls back into this one.
    return ::UnitOnBattery(rec); // the core's rule, which the windows use too
}

bool InBatteryTest(const TUpsInfo &rec)
{
    // Either the self-test state or a set test flag is enough; StatusFlags then shows both CAL and
    // DISCHRG, even on line.
    return rec.State == kStateBattSelfTest || rec.BattTestFlag != 0;
}

bool OutputOff(const TUpsInfo &rec)
{
    // Any of these three states shows OFF; OL then needs InputSupply equal to 1.
    return rec.State == kStateStandby || rec.State == kStateNonOutput || rec.State == kStateEpo;
}

bool Overloaded(const TUpsInfo &rec, const TUnitFacts &facts)
{
    // Only the phases the load side has shown are checked; single-phase reads LoadPercent[0]
    // alone. The test is strictly above 100, so loads 80, 101, 0 on three phases give true, while
    // exactly 100.0 falls through to the unit's own overload alarms.
    for (int phase = 0; phase < PhaseCount(facts.Phases.Load); ++phase)
        if (rec.LoadPercent[phase] > 100.0)
            return true;
    return HasAlarm(rec, kOverloadAlarms);
}

// A full battery on float still takes a little current; that is no charging.
bool Charging(const TUpsInfo &rec, const TUnitFacts &facts)
{
    // All three must hold, so a protocol without charge readings never shows CHRG, whatever its
    // current reads.
    return ProtocolReportsBatteryCharge(facts.Protocol) && rec.ChargeCurrent > 0 && rec.BattCapacity < 100;
}

int RuntimeSeconds(const TUpsInfo &rec)
{
    // BattBackupTime is in minutes and LowRuntime in seconds; 12 minutes gives 720.
    return rec.BattBackupTime * 60;
}

bool LowBattery(const TUpsInfo &rec, const TUnitFacts &facts)
{
    // The unit's own alarm counts even on line. Otherwise, with the default LowRuntime of 300, a
    // runtime of 4 minutes on battery gives 240 < 300 and LB, while 5 minutes gives 300 and none.
    if (HasAlarm(rec, kLowBatteryAlarms))
        return true;
    // A runtime of 0 is what a record holds after its link was lost, until
    // the battery reply comes in; the unit's own alarm covers a truly empty
    // battery.
    return OnBattery(rec) && rec.BattBackupTime > 0 && RuntimeSeconds(rec) < facts.LowRuntime;
}

void Add(std::vector<TVariable> &out, const char *name, const QByteArray &value, bool isNumber = true)
{
    // isNumber defaults to true, so text values have to pass false.
    out.push_back(TVariable{QByteArray(name), value, isNumber});
}

void AddText(std::vector<TVariable> &out, const char *name, const QString &value)
{
    // An empty text adds no variable at all, so a blank Description or a protocol without a name
    // leaves that name out of the list.
    if (!value.isEmpty())
        Add(out, name, value.toUtf8(), false);
}

void AddNumber(std::vector<TVariable> &out, const QByteArray &name, double value, int decimals)
{
    // NaN or infinite values are dropped; otherwise the value is fixed-point, e.g. 229.46 with 1
    // decimal gives "229.5".
    if (std::isfinite(value))
        out.push_back(TVariable{name, QByteArray::number(value, 'f', decimals), true});
}

double Mean(const double *values, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    // count is always 1 or 3 from PhaseCount, so it is never 0 here; volts 230, 232 and 228 give
    // 230.0.
    return sum / count;
}

// input.voltage and its phases, or output.voltage and its phases.
void AddVoltages(std::vector<TVariable> &out, const char *side, const double *volts, bool threePhase)
{
    const int phases = PhaseCount(threePhase);
    AddNumber(out, QByteArray(side) + ".voltage", Mean(volts, phases), 1);
    // The mean always goes out; only a three-phase side adds per-phase names, index 1 giving e.g.
    // input.L2-N.voltage.
    if (!threePhase)
        return;
    for (int phase = 0; phase < phases; ++phase)
        AddNumber(out, QByteArray(side) + ".L" + QByteArray::number(phase + 1) + "-N.voltage", volts[phase], 1);
}

void AddLoads(std::vector<TVariable> &out, const TUpsInfo &rec, bool threePhase)
{
    const int phases = PhaseCount(threePhase);
    // The fullest phase is the one that trips first.
    AddNumber(out, "ups.load", *std::max_element(rec.LoadPercent, rec.LoadPercent + phases), 0);
    if (!threePhase)
        return;
    // Phase index 0 to 2 gives ups.L1.load to ups.L3.load, whole percent.
    for (int phase = 0; phase < phases; ++phase)
        AddNumber(out, "ups.L" + QByteArray::number(phase + 1) + ".load", rec.LoadPercent[phase], 0);
}

// One entry for each name Variables can add, listed in the same byte order in which Variables
// sorts them.
constexpr NutText::TNamedText kDescriptions[] = {
    {"battery.charge", "Battery charge (percent)"},
    {"battery.current", "Battery current (A), positive while charging, negative while discharging"},
    {"battery.runtime", "Battery runtime (seconds)"},
    {"battery.runtime.low", "Runtime on battery below which the battery counts as low (seconds)"},
    {"battery.voltage", "Battery voltage (V)"},
    {"device.description", "Device name in the monitor's device list"},
    {"device.type", "Device type"},
    {"driver.name", "Program serving the unit"},
    {"driver.parameter.port", "Serial port of the bus"},
    {"driver.parameter.protocol", "Bus protocol"},
    {"driver.version", "Version of the program serving the unit"},
    {"input.L1-N.voltage", "Input voltage, phase L1 to neutral (V)"},
    {"input.L2-N.voltage", "Input voltage, phase L2 to neutral (V)"},
    {"input.L3-N.voltage", "Input voltage, phase L3 to neutral (V)"},
    {"input.voltage", "Input voltage (V), the mean of the phases"},
    {"output.L1-N.voltage", "Output voltage, phase L1 to neutral (V)"},
    {"output.L2-N.voltage", "Output voltage, phase L2 to neutral (V)"},
    {"output.L3-N.voltage", "Output voltage, phase L3 to neutral (V)"},
    {"output.frequency", "Output frequency (Hz)"},
    {"output.frequency.nominal", "Nominal output frequency (Hz)"},
    {"output.voltage", "Output voltage (V), the mean of the phases"},
    {"output.voltage.nominal", "Nominal output voltage (V)"},
    {"ups.L1.load", "Load on phase L1 (percent)"},
    {"ups.L2.load", "Load on phase L2 (percent)"},
    {"ups.L3.load", "Load on phase L3 (percent)"},
    {"ups.alarm", "Active alarms"},
    {"ups.id", "Bus address of the unit"},
    {"ups.load", "Load (percent), of the fullest phase"},
    {"ups.status", "UPS status"},
};

} // namespace

QString ProtocolName(quint8 protocol)
{
    return QString::fromLatin1(ProtocolNutName(protocol));
}

void TPhases::Note(const TUpsInfo &rec)
{
    // Each flag only ever turns on: InputVolt 230, 0, 0 leaves Input false, 230, 231, 229 sets it,
    // and a later 230, 0, 229 keeps it.
    Input = Input || rec.InputVolt[1] != 0 || rec.InputVolt[2] != 0;
    Output = Output || rec.OutputVolt[1] != 0 || rec.OutputVolt[2] != 0;
    // A three-phase output also sets Load, so per-phase loads are listed even while phases 2 and 3
    // read 0 %.
    Load = Load || Output || rec.LoadPercent[1] != 0 || rec.LoadPercent[2] != 0;
}

QByteArray StatusFlags(const TUpsInfo &rec, const TUnitFacts &facts)
{
    // Flags go out in a fixed order, space-separated: FSD, OB or OL, BYPASS, CAL, OFF, OVER, LB,
    // RB, DISCHRG or CHRG, ALARM.
    QByteArrayList flags;
    if (facts.ForcedShutdown)
        flags << "FSD";
    const bool onBattery = OnBattery(rec);
    // OB and OL exclude each other; with output off and InputSupply not 1 the unit shows neither.
    if (onBattery)
        flags << "OB";
    else if (rec.InputSupply == 1 || !OutputOff(rec))
        flags << "OL";
    if (UnitOnBypass(rec))
        flags << "BYPASS";
    if (InBatteryTest(rec))
        flags << "CAL";
    if (OutputOff(rec))
        flags << "OFF";
    if (Overloaded(rec, facts))
        flags << "OVER";
    if (LowBattery(rec, facts))
        flags << "LB";
    if (HasAlarm(rec, kReplaceBatteryAlarms))
        flags << "RB";
    // Charging is only looked at when not discharging, so DISCHRG and CHRG never appear together.
    if (onBattery || InBatteryTest(rec))
        flags << "DISCHRG";
    else if (Charging(rec, facts))
        flags << "CHRG";
    // ALARM follows the texts, so an active code with no text does not raise it.
    if (!AlarmText(rec).isEmpty())
        flags << "ALARM";
    return flags.join(' ');
}

QString AlarmText(const TUpsInfo &rec)
{
    QStringList texts;
    // The same cap as HasAlarm; a text shared by several codes is listed once, where it first
    // appears.
    for (int i = 0; i < std::min<int>(rec.AlarmCount, kAlarmListSize); ++i) {
        const QString text = GetAlarmText(rec.AlarmList[i], kEnglish);
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    }
    return texts.join(QStringLiteral("; "));
}

std::vector<TVariable> Variables(const TUpsInfo &rec, const TUnitFacts &facts)
{
    std::vector<TVariable> out;
    // Charge and current are only listed for protocols that report them.
    const bool charge = ProtocolReportsBatteryCharge(facts.Protocol);
    if (charge) {
        Add(out, "battery.charge", QByteArray::number(rec.BattCapacity));
        // Charge minus discharge current: 2.0 A in and 0.5 A out gives "1.5", negative while on
        // battery.
        AddNumber(out, "battery.current", rec.ChargeCurrent - rec.DischargeCurrent, 1);
    }
    // A negative BattBackupTime leaves battery.runtime out; 0 is still listed.
    if (rec.BattBackupTime >= 0)
        Add(out, "battery.runtime", QByteArray::number(RuntimeSeconds(rec)));
    // Always listed, since it is a setting and not a reading.
    Add(out, "battery.runtime.low", QByteArray::number(facts.LowRuntime));
    AddNumber(out, "battery.voltage", rec.DcVolt, 1);
    AddText(out, "device.description", facts.Description);
    AddText(out, "device.type", QStringLiteral("ups"));
    AddText(out, "driver.name", QStringLiteral("orvan"));
    AddText(out, "driver.parameter.port", facts.PortName);
    AddText(out, "driver.parameter.protocol", ProtocolName(facts.Protocol));
    AddText(out, "driver.version", facts.DriverVersion);
    // The phase flags from TPhases decide how many entries of each array are read.
    AddVoltages(out, "input", rec.InputVolt, facts.Phases.Input);
    AddVoltages(out, "output", rec.OutputVolt, facts.Phases.Output);
    AddNumber(out, "output.frequency", rec.OutputFreq, 1);
    // Nominal values come only from Modbus parameters, and only when positive.
    if (IsModbusProtocol(facts.Protocol) && rec.Para.FreqLevel > 0)
        Add(out, "output.frequency.nominal", QByteArray::number(rec.Para.FreqLevel));
    if (IsModbusProtocol(facts.Protocol) && rec.Para.VoltLevel > 0)
        Add(out, "output.voltage.nominal", QByteArray::number(rec.Para.VoltLevel));
    AddLoads(out, rec, facts.Phases.Load);
    AddText(out, "ups.alarm", AlarmText(rec));
    Add(out, "ups.id", QByteArray::number(rec.Addr), false);
    Add(out, "ups.status", StatusFlags(rec, facts), false);
    // Byte-wise comparison of names, so e.g. input.L1-N.voltage comes before input.voltage.
    std::sort(out.begin(), out.end(), [](const TVariable &a, const TVariable &b) { return a.Name < b.Name; });
    return out;
}

QString Description(QByteArrayView name)
{
    return NutText::TextNamed(kDescriptions, name);
}

bool UnitOnBattery(const TUpsInfo &rec)
{
    return OnBattery(rec);
}

// A bypass state or UpsSupply equal to 2; StatusFlags uses this for BYPASS.
bool UnitOnBypass(const TUpsInfo &rec)
{
    return rec.State == kStateBypass || rec.State == kStateMaintBypass || rec.UpsSupply == 2;
}

bool UnitOverloaded(const TUpsInfo &rec, const TUnitFacts &facts)
{
    return Overloaded(rec, facts);
}

bool UnitLowBattery(const TUpsInfo &rec, const TUnitFacts &facts)
{
    return LowBattery(rec, facts);
}

} // namespace NutVariables
