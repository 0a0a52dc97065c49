#pragma once

#include "service/NutVariables.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

struct TUpsInfo;

// The UPS-MIB of RFC 1628 (1.3.6.1.2.1.33) for one unit, computed from its
// status record when a manager asks. Values and object identifiers only;
// the SNMP agent turns them into varbinds, so everything here is tested
// without a network.
namespace UpsMib {

using TOid = std::vector<quint32>;

// upsMIB, 1.3.6.1.2.1.33
const TOid &Root();

enum class TType { Integer, Gauge, Counter, TimeTicks, Text, ObjectId };

struct TValue {
    TOid Oid;
    TType Type = TType::Integer;
    qint64 Number = 0; // Integer, Gauge, Counter, TimeTicks
    QByteArray Text;   // Text, as octets
    TOid Object;       // ObjectId

    friend bool operator==(const TValue &, const TValue &) = default;
};

// The well-known alarms of the MIB we raise: upsWellKnownAlarms.N.
enum TWellKnownAlarm : int {
    kAlarmBatteryBad = 1,
    kAlarmOnBattery = 2,
    kAlarmLowBattery = 3,
    kAlarmTempBad = 5,
    kAlarmInputBad = 6,
    kAlarmOutputBad = 7,
    kAlarmOutputOverload = 8,
    kAlarmOnBypass = 9,
    kAlarmFanFailure = 16,
    kAlarmFuseFailure = 17,
    kAlarmGeneralFault = 18,
    kAlarmCommunicationsLost = 20,
};

// 1.3.6.1.2.1.33.1.6.3.alarm
TOid WellKnownAlarmOid(int alarm);

// The well-known alarms the unit has now, each once, ascending. A unit that
// is not online has communications lost and nothing else: what its record
// still holds is old.
std::vector<int> PresentAlarms(const TUpsInfo &rec, bool online, const NutVariables::TUnitFacts &facts);

// One row of upsAlarmTable.
struct TAlarmEntry {
    qint32 Id = 0;     // upsAlarmId, never reused while the program runs
    int Alarm = 0;     // a TWellKnownAlarm
    quint32 Time = 0;  // upsAlarmTime: the agent's uptime when it was raised, 1/100 s
    bool Announced = false; // a notification told the managers of it

    friend bool operator==(const TAlarmEntry &, const TAlarmEntry &) = default;
};

// Everything the MIB of one unit is computed from.
struct TUnit {
    const TUpsInfo *Rec = nullptr;
    bool Online = false;
    // Protocol, LowRuntime, the phases seen, Description (the device
    // name) and DriverVersion (the agent's version text).
    NutVariables::TUnitFacts Facts;
    qint64 SecondsOnBattery = 0;
    quint32 InputLineBads = 0;
    std::vector<TAlarmEntry> Alarms; // ascending Id
};

// Every object of the unit, ascending by identifier. Values the unit's
// protocol does not report, and measured values of a unit that is not
// online, are left out.
std::vector<TValue> Values(const TUnit &unit);

// The object named oid; null when there is none.
const TValue *Exact(const std::vector<TValue> &values, const TOid &oid);
// The first object after oid (or at it, when inclusive); null past the end.
const TValue *Next(const std::vector<TValue> &values, const TOid &oid, bool inclusive);

// A notification: snmpTrapOID.0 and the varbinds after it.
struct TNotification {
    TOid TrapOid;
    std::vector<TValue> VarBinds;
};

// upsTrapOnBattery with upsEstimatedMinutesRemaining, upsSecondsOnBattery,
// upsConfigLowBattTime and upsIdentName.
TNotification OnBatteryTrap(const TUnit &unit);
// upsTrapAlarmEntryAdded or upsTrapAlarmEntryRemoved with upsAlarmId,
// upsAlarmDescr and upsIdentName.
TNotification AlarmTrap(const TUnit &unit, const TAlarmEntry &entry, bool added);

// A device name as upsIdentName carries it: UTF-8 (a name that was not
// valid text already holds replacement characters), at most the 255 octets
// of an SnmpAdminString and never cut inside a character.
QByteArray NameOctets(const QString &name);

// The context of the unit at addr: prefix + address, e.g. "ups7".
QByteArray ContextName(const QString &prefix, int addr);

// "1.3.6.1.2.1.33.1.1.5.0", for logs and test messages.
QString OidText(const TOid &oid);

} // namespace UpsMib
