#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <vector>

struct TUpsInfo;

// What NUT clients read of one unit: its status record in NUT's standard
// variable names and units. Formatting only; nothing here changes a record.
namespace NutVariables {

// Alarm codes by what they say about the unit, across the three protocol
// families (Modbus and YD/T words, ROrizu items): LB, OVER and RB in
// ups.status, and the shipped Prometheus alerting rules likewise.
inline constexpr std::initializer_list<qint32> kLowBatteryAlarms = {21, 23, 67, 206, 209};
inline constexpr std::initializer_list<qint32> kOverloadAlarms = {51, 52, 119, 120, 121};
inline constexpr std::initializer_list<qint32> kReplaceBatteryAlarms = {64, 144};

// Which phases a unit has shown. A unit is taken as three-phase on a side
// once a second or third phase has read anything but 0, and stays so: a
// phase that fails later must show as 0 V, not vanish.
struct TPhases {
    bool Input = false;
    bool Output = false;
    bool Load = false;

    void Note(const TUpsInfo &rec);
};

// Everything about a unit that is not in its record.
struct TUnitFacts {
    quint8 Protocol = 0;     // the Protocol setting
    int LowRuntime = 300;    // s; on battery below this counts as a low battery
    bool ForcedShutdown = false; // a primary has set FSD
    TPhases Phases;
    QString Description;     // the device name
    QString PortName;        // ComName
    QString DriverVersion;
};

struct TVariable {
    QByteArray Name;
    QByteArray Value; // UTF-8, unquoted
    bool IsNumber = true;
    bool Writable = false; // SET VAR writes it to the unit
};

// The status flags of ups.status, e.g. "OB DISCHRG LB".
QByteArray StatusFlags(const TUpsInfo &rec, const TUnitFacts &facts);

// The English texts of the active alarms, "; " between them; empty when none.
QString AlarmText(const TUpsInfo &rec);

// Every variable of the unit, sorted by name as upsd lists them. Values the
// unit's protocol does not report, and values that are no finite number,
// are left out.
std::vector<TVariable> Variables(const TUpsInfo &rec, const TUnitFacts &facts);

// The protocol's name in NUT's and Prometheus's words ("modbus-rtu",
// "ydt-v3.1", "rorizu"); empty for a Protocol value that names none.
QString ProtocolName(quint8 protocol);

// A few words on a variable for GET DESC; empty for a name we never give.
QString Description(QByteArrayView name);

// What the record says of the unit, as ups.status says it (OB, BYPASS,
// OVER, LB), for the other services that report the same conditions.
bool UnitOnBattery(const TUpsInfo &rec);
bool UnitOnBypass(const TUpsInfo &rec);
bool UnitOverloaded(const TUpsInfo &rec, const TUnitFacts &facts);
bool UnitLowBattery(const TUpsInfo &rec, const TUnitFacts &facts);

} // namespace NutVariables
