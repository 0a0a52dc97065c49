/*
 * Builds the UPS-MIB view of one unit as a list of values in ascending OID order, and answers
 * lookups and notifications from it. Values calls the Add functions in group order. Each emits its
 * own objects in ascending order and leaves out measurements that are unknown or belong to an
 * offline unit. Exact and Next binary-search that list, so any new object must keep the order.
 * PresentAlarms turns a record into the well-known alarm numbers that TUpsAlarmTable tracks, and
 * the notification builders read their values back through the same list.
 */
#include "service/UpsMib.h"

#include "model/CodeTexts.h"
#include "model/TDeviceNode.h"
#include "model/TProtocolTraits.h"
#include "model/TUpsInfo.h"
#include "service/ExportedDevice.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace UpsMib {

namespace {

constexpr quint8 kEnglish = 0;
constexpr int kMaxNameOctets = 255; // SnmpAdminString

// The groups of upsObjects, 1.3.6.1.2.1.33.1.N.
enum : quint32 { kIdent = 1, kBattery = 2, kInput = 3, kOutput = 4, kAlarm = 6, kConfig = 9 };

// upsBatteryStatus and upsOutputSource values.
enum : int { kBatteryUnknown = 1, kBatteryNormal = 2, kBatteryLow = 3 };
enum : int { kSourceOther = 1, kSourceNone = 2, kSourceNormal = 3, kSourceBypass = 4, kSourceBattery = 5 };

// The unit's alarm codes by the well-known alarm they are, across the three
// protocol families (Modbus and YD/T words, ROrizu items). Low battery and
// overload come with the rules ups.status uses; every other code with a
// text is a general fault.
constexpr std::pair<qint32, int> kCodeAlarms[] = {
    {1, kAlarmTempBad},      {2, kAlarmTempBad},       {9, kAlarmFanFailure},     {10, kAlarmFanFailure},
    {14, kAlarmInputBad},    {16, kAlarmInputBad},     {17, kAlarmBatteryBad},    {18, kAlarmBatteryBad},
    {24, kAlarmInputBad},    {25, kAlarmInputBad},     {45, kAlarmFuseFailure},   {64, kAlarmBatteryBad},
    {65, kAlarmTempBad},     {100, kAlarmInputBad},    {101, kAlarmFuseFailure},  {102, kAlarmInputBad},
    {103, kAlarmInputBad},   {108, kAlarmTempBad},     {114, kAlarmTempBad},      {115, kAlarmFanFailure},
    {123, kAlarmOutputBad},  {136, kAlarmTempBad},     {137, kAlarmTempBad},      {143, kAlarmTempBad},
    {144, kAlarmBatteryBad}, {145, kAlarmTempBad},     {146, kAlarmBatteryBad},   {147, kAlarmFuseFailure},
    {202, kAlarmInputBad},   {204, kAlarmOutputBad},   {208, kAlarmBatteryBad},   {210, kAlarmBatteryBad},
};
bool Contains(std::initializer_list<qint32> codes, qint32 code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Example: Object({2, 5, 0}) yields Root followed by 1.2.5.0.
TOid Object(std::initializer_list<quint32> tail)
{
    TOid oid = Root();
    oid.push_back(1); // upsObjects
    oid.insert(oid.end(), tail);
    return oid;
}

TOid Scalar(quint32 group, quint32 item)
{
    return Object({group, item, 0});
}

// Braced in order: OID, type, number, text and OID value; Number fills only the number.
TValue Number(TOid oid, qint64 value, TType type = TType::Integer)
{
    return TValue{std::move(oid), type, value, {}, {}};
}

TValue Text(TOid oid, QByteArray value)
{
    return TValue{std::move(oid), TType::Text, 0, std::move(value), {}};
}

// Whole units of a measured value, or nothing for a value that is no
// finite number or below 0.
std::optional<qint64> Scaled(double value, double factor)
{
    // Example: a DC voltage of 54.36 with factor 10 gives 543.6, rounded to 544 tenths of a volt.
    // NaN, infinity, a negative result or one beyond 2,147,483,647 gives nothing, and the object
    // is left out.
    const double scaled = std::round(value * factor);
    if (!std::isfinite(scaled) || scaled < 0 || scaled > 2147483647.0)
        return std::nullopt;
    return static_cast<qint64>(scaled);
}

void AddScaled(std::vector<TValue> &out, TOid oid, double value, double factor)
{
    if (const std::optional<qint64> number = Scaled(value, factor))
        out.push_back(Number(std::move(oid), *number));
}

int PhaseCount(bool threePhase)
{
    return threePhase ? 3 : 1;
}

int BatteryStatus(const TUnit &unit)
{
    // An offline unit reports unknown rather than a stale reading.
    if (!unit.Online)
        return kBatteryUnknown;
    return NutVariables::UnitLowBattery(*unit.Rec, unit.Facts) ? kBatteryLow : kBatteryNormal;
}

int OutputSource(const TUnit &unit)
{
    const TUpsInfo &rec = *unit.Rec;
    if (!unit.Online)
        return kSourceOther;
    // On battery takes precedence over bypass, and both over the operating state.
    if (NutVariables::UnitOnBattery(rec))
        return kSourceBattery;
    if (NutVariables::UnitOnBypass(rec))
        return kSourceBypass;
    switch (rec.State) {
    case 1: // Standby
    case 2: // Non-Output
    case 9: // EPO
        return kSourceNone;
    case 4:  // Online
    case 6:  // battery self-test: the inverter feeds the load
    case 8:  // ECO
        return kSourceNormal;
    default:
        // Any other state counts as normal only when UpsSupply is 1.
        return rec.UpsSupply == 1 ? kSourceNormal : kSourceOther;
    }
}

// upsConfigLowBattTime in whole minutes, rounded up so that the unit is not
// called low later than the setting says.
qint64 LowBattMinutes(int lowRuntimeSeconds)
{
    // Example: 61 seconds give 2 minutes, 60 give 1, and 0 gives 0.
    return (lowRuntimeSeconds + 59) / 60;
}

void AddIdent(std::vector<TValue> &out, const TUnit &unit)
{
    // The name is cut by NameOctets to its octet limit.
    out.push_back(Text(Scalar(kIdent, 4), QByteArrayLiteral("orvan ") + unit.Facts.DriverVersion.toUtf8()));
    out.push_back(Text(Scalar(kIdent, 5), NameOctets(unit.Facts.Description)));
    out.push_back(Text(Scalar(kIdent, 6), QByteArrayLiteral("bus address ") + QByteArray::number(unit.Rec->Addr)));
}

void AddBattery(std::vector<TValue> &out, const TUnit &unit)
{
    const TUpsInfo &rec = *unit.Rec;
    out.push_back(Number(Scalar(kBattery, 1), BatteryStatus(unit)));
    // When the unit is offline only the status is given, and the other battery objects are absent.
    if (!unit.Online)
        return;
    out.push_back(Number(Scalar(kBattery, 2), unit.SecondsOnBattery));
    // A PositiveInteger: a record holds 0 until the unit reported a runtime.
    if (rec.BattBackupTime >= 1)
        out.push_back(Number(Scalar(kBattery, 3), rec.BattBackupTime));
    // Capacity appears only for protocols whose records fill it, and is clamped to 0 to 100.
    if (FilledValues(unit.Facts.Protocol).BattCapacity)
        out.push_back(Number(Scalar(kBattery, 4), std::clamp<qint64>(rec.BattCapacity, 0, 100)));
    AddScaled(out, Scalar(kBattery, 5), rec.DcVolt, 10); // 0.1 V
}

void AddInput(std::vector<TValue> &out, const TUnit &unit)
{
    // The line-bad counter is given even when the unit is offline, since it is a count kept over
    // time rather than a reading.
    out.push_back(Number(Scalar(kInput, 1), unit.InputLineBads, TType::Counter));
    if (!unit.Online)
        return;
    // One input line unless the unit's input is three-phase; voltages are 1-based in the OID and
    // 0-based in the record.
    const int lines = PhaseCount(unit.Facts.Phases.Input);
    out.push_back(Number(Scalar(kInput, 2), lines));
    for (int line = 1; line <= lines; ++line) // upsInputVoltage, RMS volts
        AddScaled(out, Object({kInput, 3, 1, 3, static_cast<quint32>(line)}), unit.Rec->InputVolt[line - 1], 1);
}

void AddOutput(std::vector<TValue> &out, const TUnit &unit)
{
    const TUpsInfo &rec = *unit.Rec;
    out.push_back(Number(Scalar(kOutput, 1), OutputSource(unit)));
    if (!unit.Online)
        return;
    AddScaled(out, Scalar(kOutput, 2), rec.OutputFreq, 10); // 0.1 Hz
    const int lines = PhaseCount(unit.Facts.Phases.Load); // three-phase output or load
    out.push_back(Number(Scalar(kOutput, 3), lines));
    for (int line = 1; line <= lines; ++line) // upsOutputVoltage, RMS volts
        AddScaled(out, Object({kOutput, 4, 1, 2, static_cast<quint32>(line)}), rec.OutputVolt[line - 1], 1);
    for (int line = 1; line <= lines; ++line) { // upsOutputPercentLoad, 0 to 200
        // A load above 200 percent is reported as 200.
        if (const std::optional<qint64> load = Scaled(rec.LoadPercent[line - 1], 1))
            out.push_back(Number(Object({kOutput, 4, 1, 5, static_cast<quint32>(line)}), std::min<qint64>(*load, 200)));
    }
}

void AddAlarms(std::vector<TValue> &out, const TUnit &unit)
{
    // The count is followed by column 2 for every row, then column 3 for every row, which is OID
    // order; the binary search in Find also needs the rows in rising Id order.
    out.push_back(Number(Scalar(kAlarm, 1), static_cast<qint64>(unit.Alarms.size()), TType::Gauge));
    for (const TAlarmEntry &entry : unit.Alarms) {
        TValue descr{Object({kAlarm, 2, 1, 2, static_cast<quint32>(entry.Id)}), TType::ObjectId, 0, {},
                     WellKnownAlarmOid(entry.Alarm)};
        out.push_back(std::move(descr));
    }
    for (const TAlarmEntry &entry : unit.Alarms)
        out.push_back(Number(Object({kAlarm, 2, 1, 3, static_cast<quint32>(entry.Id)}), entry.Time, TType::TimeTicks));
}

void AddConfig(std::vector<TValue> &out, const TUnit &unit)
{
    const TUpsInfo &rec = *unit.Rec;
    // The nominal voltage and frequency objects come only from an online Modbus unit with a level
    // above 0; the frequency level is multiplied by 10 before it is sent.
    if (unit.Online && IsModbusProtocol(unit.Facts.Protocol) && rec.Para.VoltLevel > 0)
        out.push_back(Number(Scalar(kConfig, 3), rec.Para.VoltLevel));
    if (unit.Online && IsModbusProtocol(unit.Facts.Protocol) && rec.Para.FreqLevel > 0)
        out.push_back(Number(Scalar(kConfig, 4), rec.Para.FreqLevel * 10));
    // The low-battery time is always present, taken from the unit's settings rather than from the
    // record.
    out.push_back(Number(Scalar(kConfig, 7), LowBattMinutes(unit.Facts.LowRuntime)));
}

const TValue *Find(const std::vector<TValue> &values, const TOid &oid, bool exact, bool inclusive)
{
    // lower_bound gives the first value whose OID is not below the key.
    const auto found = std::lower_bound(values.begin(), values.end(), oid,
                                        [](const TValue &value, const TOid &key) { return value.Oid < key; });
    if (found == values.end())
        return nullptr;
    if (found->Oid == oid)
        return exact || inclusive ? &*found : (found + 1 != values.end() ? &*(found + 1) : nullptr);
    // Example: asking Next for a prefix such as a group's OID lands on the group's first object,
    // since a prefix sorts before every OID that extends it; Exact gives nothing then.
    return exact ? nullptr : &*found;
}

TOid TrapOid(quint32 trap)
{
    TOid oid = Root();
    // Notification OIDs sit under Root followed by 2, beside the object tree under 1.
    oid.insert(oid.end(), {2, trap}); // upsTraps
    return oid;
}

TValue ValueAt(const TUnit &unit, const TOid &oid)
{
    // The full list is rebuilt for each lookup; an object the unit does not have, such as the
    // runtime of an offline unit, is sent as Integer 0 under the requested OID.
    const std::vector<TValue> values = Values(unit);
    if (const TValue *value = Exact(values, oid))
        return *value;
    return Number(oid, 0);
}

} // namespace

const TOid &Root()
{
    // The UPS-MIB subtree of mib-2.
    static const TOid root = {1, 3, 6, 1, 2, 1, 33};
    return root;
}

TOid WellKnownAlarmOid(int alarm)
{
    // Well-known alarm n is Root.1.6.3.n, the OID that alarm rows carry as their description.
    return Object({kAlarm, 3, static_cast<quint32>(alarm)});
}

std::vector<int> PresentAlarms(const TUpsInfo &rec, bool online, const NutVariables::TUnitFacts &facts)
{
    // An offline unit reports only lost communication, whatever its last record says.
    if (!online)
        return {kAlarmCommunicationsLost};
    std::vector<int> alarms;
    if (NutVariables::UnitOnBattery(rec))
        alarms.push_back(kAlarmOnBattery);
    if (NutVariables::UnitLowBattery(rec, facts))
        alarms.push_back(kAlarmLowBattery);
    if (NutVariables::UnitOverloaded(rec, facts))
        alarms.push_back(kAlarmOutputOverload);
    if (NutVariables::UnitOnBypass(rec))
        alarms.push_back(kAlarmOnBypass);
    for (const qint32 code : ActiveAlarmCodes(rec)) {
        // Codes behind low battery and overload are skipped here, so only the rules above raise
        // those alarms.
        if (Contains(NutVariables::kLowBatteryAlarms, code) || Contains(NutVariables::kOverloadAlarms, code))
            continue;
        const auto *mapped = std::find_if(std::begin(kCodeAlarms), std::end(kCodeAlarms),
                                          [code](const auto &row) { return row.first == code; });
        // Codes missing from the table become a general fault only when they have an English text;
        // codes with no text are dropped.
        if (mapped != std::end(kCodeAlarms))
            alarms.push_back(mapped->second);
        else if (!GetAlarmText(code, kEnglish).isEmpty())
            alarms.push_back(kAlarmGeneralFault);
    }
    // Several codes can map to the same alarm, so the list is sorted and duplicates are removed.
    std::sort(alarms.begin(), alarms.end());
    alarms.erase(std::unique(alarms.begin(), alarms.end()), alarms.end());
    return alarms;
}

std::vector<TValue> Values(const TUnit &unit)
{
    std::vector<TValue> out;
    AddIdent(out, unit);
    AddBattery(out, unit);
    AddInput(out, unit);
    AddOutput(out, unit);
    AddAlarms(out, unit);
    AddConfig(out, unit);
    return out;
}

const TValue *Exact(const std::vector<TValue> &values, const TOid &oid)
{
    return Find(values, oid, true, false);
}

const TValue *Next(const std::vector<TValue> &values, const TOid &oid, bool inclusive)
{
    return Find(values, oid, false, inclusive);
}

TNotification OnBatteryTrap(const TUnit &unit)
{
    // Carries, in this order, remaining runtime, seconds on battery, the low-battery time setting
    // and the unit's name.
    TNotification trap{TrapOid(1), {}};
    trap.VarBinds.push_back(ValueAt(unit, Scalar(kBattery, 3)));
    trap.VarBinds.push_back(ValueAt(unit, Scalar(kBattery, 2)));
    trap.VarBinds.push_back(ValueAt(unit, Scalar(kConfig, 7)));
    trap.VarBinds.push_back(ValueAt(unit, Scalar(kIdent, 5)));
    return trap;
}

TNotification AlarmTrap(const TUnit &unit, const TAlarmEntry &entry, bool added)
{
    // Notification 3 announces an added row and 4 a removed one; both carry the row's id and alarm
    // OID under its row index, then the unit's name.
    TNotification trap{TrapOid(added ? 3 : 4), {}};
    const quint32 id = static_cast<quint32>(entry.Id);
    trap.VarBinds.push_back(Number(Object({kAlarm, 2, 1, 1, id}), entry.Id));
    trap.VarBinds.push_back(TValue{Object({kAlarm, 2, 1, 2, id}), TType::ObjectId, 0, {}, WellKnownAlarmOid(entry.Alarm)});
    trap.VarBinds.push_back(ValueAt(unit, Scalar(kIdent, 5)));
    return trap;
}

QByteArray NameOctets(const QString &name)
{
    QByteArray out;
    // Whole characters (a surrogate pair is one) until the next would not fit.
    for (qsizetype i = 0; i < name.size();) {
        // A high surrogate is taken together with the character that follows it; one at the very
        // end of the string is taken alone.
        const qsizetype length = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QByteArray character = name.mid(i, length).toUtf8();
        // Example: with 254 octets filled, a character of two UTF-8 octets would make 256, so the
        // name ends at 254.
        if (out.size() + character.size() > kMaxNameOctets)
            break;
        out += character;
        i += length;
    }
    return out;
}

QByteArray ContextName(const QString &prefix, int addr)
{
    // Example: prefix "ups" and address 3 give "ups3".
    return prefix.toUtf8() + QByteArray::number(addr);
}

QString OidText(const TOid &oid)
{
    QStringList parts;
    for (const quint32 arc : oid)
        parts << QString::number(arc);
    // Example: {1, 3, 6} gives "1.3.6".
    return parts.join(QLatin1Char('.'));
}

} // namespace UpsMib
