/*
 * Tests UpsMib, which maps a unit's TUpsInfo record and facts into a sorted list of UPS MIB values
 * and notifications, and TUpsAlarmTable, which keeps alarm rows over time. Each test starts from
 * an online three-phase unit built by OnlineUnit and wrapped by Unit. It then varies state,
 * protocol, phases or alarm codes and compares the values with lines shaped like snmpwalk output.
 * Exact and Next look values up in the sorted list, and PresentAlarms and NameOctets are checked
 * on their own.
 */
#include "service/UpsMib.h"

#include "model/TUpsInfo.h"
#include "model/UpsInfoRules.h"
#include "service/TUpsAlarmTable.h"

#include <QStringList>

#include <limits>

#include <gtest/gtest.h>

using UpsMib::TType;

namespace {

// A three-phase Modbus unit online on mains with a full battery.
TUpsInfo OnlineUnit()
{
    TUpsInfo rec;
    rec.Addr = 7;
    rec.LinkState = kLinkOnline;
    rec.State = kStateOnline;
    rec.InputSupply = 1;
    rec.UpsSupply = 1;
    for (int phase = 0; phase < 3; ++phase) {
        // Input volts 219.6, 220.6 and 221.6 round to 220, 221 and 222, so a value that was
        // truncated instead of rounded would show in the expected lines.
        rec.InputVolt[phase] = 219.6 + phase;
        rec.OutputVolt[phase] = 220.0;
        rec.LoadPercent[phase] = 40.0 + phase;
    }
    // 49.96 Hz is reported in 0.1 Hz as 500 (499.6 rounded), and DcVolt 432.04 in 0.1 V as 4320.
    rec.OutputFreq = 49.96;
    rec.DcVolt = 432.04;
    rec.BattCapacity = 100;
    rec.BattBackupTime = 75;
    rec.Para.VoltLevel = 220;
    rec.Para.FreqLevel = 50;
    return rec;
}

void SetAlarms(TUpsInfo &rec, std::initializer_list<qint32> codes)
{
    // Overwrites the list from the start and sets AlarmCount to the number of codes given, so
    // SetAlarms(rec, {}) leaves no alarm counted.
    rec.AlarmCount = 0;
    for (qint32 code : codes)
        rec.AlarmList[rec.AlarmCount++] = code;
}

UpsMib::TUnit Unit(const TUpsInfo &rec, bool online = true, quint8 protocol = 2)
{
    UpsMib::TUnit unit;
    unit.Rec = &rec;
    unit.Online = online;
    unit.Facts.Protocol = protocol;
    unit.Facts.LowRuntime = 300;
    unit.Facts.Phases.Note(rec);
    unit.Facts.Description = QStringLiteral("Hall 2 / UPS-07");
    unit.Facts.DriverVersion = QStringLiteral("1.0.0.1");
    return unit;
}

const char *TypeName(TType type)
{
    switch (type) {
    case TType::Integer: return "INTEGER";
    case TType::Gauge: return "Gauge32";
    case TType::Counter: return "Counter32";
    case TType::TimeTicks: return "Timeticks";
    case TType::Text: return "STRING";
    case TType::ObjectId: return "OID";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

// "OID = TYPE: VALUE", close to what snmpwalk -On prints.
QStringList Lines(const std::vector<UpsMib::TValue> &values)
{
    // Text values are shown as UTF-8, object values as dotted OIDs, and every other type as its
    // Number.
    QStringList out;
    for (const UpsMib::TValue &value : values) {
        QString shown;
        switch (value.Type) {
        case TType::Text: shown = QString::fromUtf8(value.Text); break;
        case TType::ObjectId: shown = UpsMib::OidText(value.Object); break;
        default: shown = QString::number(value.Number); break;
        }
        out << QStringLiteral("%1 = %2: %3").arg(UpsMib::OidText(value.Oid), QLatin1String(TypeName(value.Type)), shown);
    }
    return out;
}

QStringList Oids(const std::vector<UpsMib::TValue> &values)
{
    QStringList out;
    for (const UpsMib::TValue &value : values)
        out << UpsMib::OidText(value.Oid);
    return out;
}

// Lets call sites pass literal arcs in braces to Exact and Next.
UpsMib::TOid Oid(std::initializer_list<quint32> arcs)
{
    return UpsMib::TOid(arcs);
}

} // namespace

TEST(UpsMib, AnOnlineUnitInTheTypesAndUnitsOfTheRfc)
{
    const TUpsInfo rec = OnlineUnit();
    UpsMib::TUnit unit = Unit(rec);
    // Two input line bads appear as the Counter32 at 1.3.1.0. The alarm row with index 4 appears
    // at 6.2.1.2.4 with descriptor 6.3.18 for a general fault and at 6.2.1.3.4 with time 1234, and
    // 6.1.0 counts one alarm.
    unit.InputLineBads = 2;
    unit.Alarms = {{4, UpsMib::kAlarmGeneralFault, 1234, true}};
    const QStringList expected = {
        "1.3.6.1.2.1.33.1.1.4.0 = STRING: orvan 1.0.0.1",
        "1.3.6.1.2.1.33.1.1.5.0 = STRING: Hall 2 / UPS-07",
        "1.3.6.1.2.1.33.1.1.6.0 = STRING: bus address 7",
        "1.3.6.1.2.1.33.1.2.1.0 = INTEGER: 2",        // batteryNormal
        "1.3.6.1.2.1.33.1.2.2.0 = INTEGER: 0",        // not on battery
        "1.3.6.1.2.1.33.1.2.3.0 = INTEGER: 75",       // minutes
        "1.3.6.1.2.1.33.1.2.4.0 = INTEGER: 100",      // percent
        "1.3.6.1.2.1.33.1.2.5.0 = INTEGER: 4320",     // 0.1 V
        "1.3.6.1.2.1.33.1.3.1.0 = Counter32: 2",
        "1.3.6.1.2.1.33.1.3.2.0 = INTEGER: 3",
        "1.3.6.1.2.1.33.1.3.3.1.3.1 = INTEGER: 220",  // RMS volts, rounded
        "1.3.6.1.2.1.33.1.3.3.1.3.2 = INTEGER: 221",
        "1.3.6.1.2.1.33.1.3.3.1.3.3 = INTEGER: 222",
        "1.3.6.1.2.1.33.1.4.1.0 = INTEGER: 3",        // normal
        "1.3.6.1.2.1.33.1.4.2.0 = INTEGER: 500",      // 0.1 Hz
        "1.3.6.1.2.1.33.1.4.3.0 = INTEGER: 3",
        "1.3.6.1.2.1.33.1.4.4.1.2.1 = INTEGER: 220",
        "1.3.6.1.2.1.33.1.4.4.1.2.2 = INTEGER: 220",
        "1.3.6.1.2.1.33.1.4.4.1.2.3 = INTEGER: 220",
        "1.3.6.1.2.1.33.1.4.4.1.5.1 = INTEGER: 40",
        "1.3.6.1.2.1.33.1.4.4.1.5.2 = INTEGER: 41",
        "1.3.6.1.2.1.33.1.4.4.1.5.3 = INTEGER: 42",
        "1.3.6.1.2.1.33.1.6.1.0 = Gauge32: 1",
        "1.3.6.1.2.1.33.1.6.2.1.2.4 = OID: 1.3.6.1.2.1.33.1.6.3.18",
        "1.3.6.1.2.1.33.1.6.2.1.3.4 = Timeticks: 1234",
        "1.3.6.1.2.1.33.1.9.3.0 = INTEGER: 220",
        "1.3.6.1.2.1.33.1.9.4.0 = INTEGER: 500",
        "1.3.6.1.2.1.33.1.9.7.0 = INTEGER: 5",        // 300 s
    };
    const std::vector<UpsMib::TValue> values = UpsMib::Values(unit);
    EXPECT_EQ(Lines(values), expected);
    // The values come sorted by OID, the order a GetNext walk goes through them.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end(),
                               [](const auto &a, const auto &b) { return a.Oid < b.Oid; }));
}

TEST(UpsMib, AUnitThatIsNotOnlineShowsNoMeasuredValue)
{
    // The record still holds what the unit last said, on battery.
    TUpsInfo rec = OnlineUnit();
    rec.State = kStateBattery;
    rec.InputSupply = 2;
    rec.LinkState = kLinkLost;
    // Not online: only the identity, battery status unknown (1), input line bads 0, output source
    // other (1), the alarm table and the low runtime remain; measured values and the 30 seconds on
    // battery are left out although the record still holds them.
    UpsMib::TUnit unit = Unit(rec, false);
    unit.SecondsOnBattery = 30;
    unit.Alarms = {{9, UpsMib::kAlarmCommunicationsLost, 50, true}};
    EXPECT_EQ(Lines(UpsMib::Values(unit)), (QStringList{
        "1.3.6.1.2.1.33.1.1.4.0 = STRING: orvan 1.0.0.1",
        "1.3.6.1.2.1.33.1.1.5.0 = STRING: Hall 2 / UPS-07",
        "1.3.6.1.2.1.33.1.1.6.0 = STRING: bus address 7",
        "1.3.6.1.2.1.33.1.2.1.0 = INTEGER: 1",        // unknown
        "1.3.6.1.2.1.33.1.3.1.0 = Counter32: 0",
        "1.3.6.1.2.1.33.1.4.1.0 = INTEGER: 1",        // other
        "1.3.6.1.2.1.33.1.6.1.0 = Gauge32: 1",
        "1.3.6.1.2.1.33.1.6.2.1.2.9 = OID: 1.3.6.1.2.1.33.1.6.3.20",
        "1.3.6.1.2.1.33.1.6.2.1.3.9 = Timeticks: 50",
        "1.3.6.1.2.1.33.1.9.7.0 = INTEGER: 5",
    }));
    // When the unit is not online, communications lost is the only alarm present, whatever state
    // the record holds.
    EXPECT_EQ(UpsMib::PresentAlarms(rec, false, unit.Facts), std::vector<int>{UpsMib::kAlarmCommunicationsLost});
}

TEST(UpsMib, WhatEachProtocolAndPhaseCountLeavesOut)
{
    // A single-phase ROrizu unit: no charge, one line, no parameter block.
    TUpsInfo rec = OnlineUnit();
    // Zeroed second and third phases leave one line; capacity and runtime of 0 count as not
    // reported, a NaN frequency drops 4.2.0, and protocol 1 drops 9.3.0 and 9.4.0, while phase one
    // and the DC voltage stay.
    for (int phase = 1; phase < 3; ++phase)
        rec.InputVolt[phase] = rec.OutputVolt[phase] = rec.LoadPercent[phase] = 0;
    rec.BattCapacity = 0;
    rec.BattBackupTime = 0;              // not reported yet
    rec.OutputFreq = std::numeric_limits<double>::quiet_NaN();
    const QStringList oids = Oids(UpsMib::Values(Unit(rec, true, 1)));
    for (const char *absent : {"1.3.6.1.2.1.33.1.2.3.0", "1.3.6.1.2.1.33.1.2.4.0", "1.3.6.1.2.1.33.1.3.3.1.3.2",
                               "1.3.6.1.2.1.33.1.4.2.0", "1.3.6.1.2.1.33.1.4.4.1.5.2", "1.3.6.1.2.1.33.1.9.3.0",
                               "1.3.6.1.2.1.33.1.9.4.0"})
        EXPECT_FALSE(oids.contains(QLatin1String(absent))) << absent;
    for (const char *present : {"1.3.6.1.2.1.33.1.3.3.1.3.1", "1.3.6.1.2.1.33.1.4.4.1.5.1", "1.3.6.1.2.1.33.1.2.5.0"})
        EXPECT_TRUE(oids.contains(QLatin1String(present))) << present;
    const std::vector<UpsMib::TValue> values = UpsMib::Values(Unit(rec, true, 1));
    // Exact returns a pointer that is dereferenced directly, so the object must be present; it
    // counts one input line.
    EXPECT_EQ(UpsMib::Exact(values, Oid({1, 3, 6, 1, 2, 1, 33, 1, 3, 2, 0}))->Number, 1);
}

TEST(UpsMib, OutputSourceAndBatteryStatusFromStateSuppliesAlarmsAndRuntime)
{
    const struct {
        const char *what;
        std::int32_t state;
        std::uint8_t inputSupply;
        std::uint8_t upsSupply;
        std::int16_t runtime;
        std::initializer_list<qint32> alarms;
        int source;
        int battery;
    } cases[] = {
        {"online", kStateOnline, 1, 1, 75, {}, 3, 2},
        {"battery", kStateBattery, 2, 1, 75, {}, 5, 2},
        {"battery, 4 minutes left", kStateBattery, 2, 1, 4, {}, 5, 3},
        {"4 minutes on mains is no low battery", kStateOnline, 1, 1, 4, {}, 3, 2},
        {"low battery alarm", kStateOnline, 1, 1, 75, {23}, 3, 3},
        {"bypass", kStateBypass, 1, 2, 75, {}, 4, 2},
        {"maintenance bypass", kStateMaintBypass, 1, 0, 75, {}, 4, 2},
        {"ECO", kStateEco, 1, 1, 75, {}, 3, 2},
        {"battery self-test", kStateBattSelfTest, 2, 1, 75, {}, 3, 2},
        {"standby", kStateStandby, 1, 0, 75, {}, 2, 2},
        {"non-output", kStateNonOutput, 1, 0, 75, {}, 2, 2},
        {"EPO", kStateEpo, 1, 0, 75, {}, 2, 2},
        {"fault on the inverter", kStateFault, 1, 1, 75, {32}, 3, 2},
        {"fault, output off", kStateFault, 1, 0, 75, {32}, 1, 2},
    };
    // Output source is 3 online, in ECO, in self-test and in a fault while UpsSupply is 1; 5 on
    // battery, 4 on either bypass, 2 in standby, non-output and EPO, and 1 for a fault with
    // UpsSupply 0. Battery status goes from 2 to 3 for alarm code 23, or for 4 minutes of runtime
    // (under the 300 s limit) but only on battery.
    const UpsMib::TOid source = {1, 3, 6, 1, 2, 1, 33, 1, 4, 1, 0};
    const UpsMib::TOid battery = {1, 3, 6, 1, 2, 1, 33, 1, 2, 1, 0};
    for (const auto &c : cases) {
        TUpsInfo rec = OnlineUnit();
        rec.State = c.state;
        rec.InputSupply = c.inputSupply;
        rec.UpsSupply = c.upsSupply;
        rec.BattBackupTime = c.runtime;
        SetAlarms(rec, c.alarms);
        const std::vector<UpsMib::TValue> values = UpsMib::Values(Unit(rec));
        EXPECT_EQ(UpsMib::Exact(values, source)->Number, c.source) << c.what;
        EXPECT_EQ(UpsMib::Exact(values, battery)->Number, c.battery) << c.what;
    }
}

TEST(UpsMib, AlarmCodesBecomeWellKnownAlarms)
{
    using namespace UpsMib;
    const struct {
        const char *what;
        std::int32_t state;
        std::uint8_t inputSupply;
        double load;
        std::initializer_list<qint32> alarms;
        std::vector<int> expected;
    } cases[] = {
        {"none", kStateOnline, 1, 40, {}, {}},
        {"on battery, mains abnormal", kStateBattery, 2, 40, {25}, {kAlarmOnBattery, kAlarmInputBad}},
        {"low battery by code", kStateBattery, 2, 40, {23}, {kAlarmOnBattery, kAlarmLowBattery}},
        {"overload by load", kStateOnline, 1, 112, {}, {kAlarmOutputOverload}},
        {"overload by code", kStateOnline, 1, 40, {51}, {kAlarmOutputOverload}},
        {"bypass", kStateBypass, 1, 40, {}, {kAlarmOnBypass}},
        {"battery fault and no battery", kStateOnline, 1, 40, {64, 18}, {kAlarmBatteryBad}},
        {"fans of two families", kStateOnline, 1, 40, {9, 115}, {kAlarmFanFailure}},
        {"fuse", kStateOnline, 1, 40, {45}, {kAlarmFuseFailure}},
        {"temperatures", kStateOnline, 1, 40, {1, 145}, {kAlarmTempBad}},
        {"output over-voltage", kStateOnline, 1, 40, {123}, {kAlarmOutputBad}},
        {"the rest is a general fault, once", kStateFault, 1, 40, {0, 32, 41}, {kAlarmGeneralFault}},
        {"codes without a text are no alarm", kStateOnline, 1, 40, {149, 152}, {}},
    };
    for (const auto &c : cases) {
        TUpsInfo rec = OnlineUnit();
        rec.State = c.state;
        rec.InputSupply = c.inputSupply;
        rec.LoadPercent[0] = c.load;
        SetAlarms(rec, c.alarms);
        // The vectors are compared whole, so the order of alarms is part of the result: on battery
        // comes before input bad or low battery. Input bad here comes from code 25, not from
        // InputSupply 2 alone, as the low battery case shows. Two codes of one kind, such as 64
        // and 18 or 9 and 115, give a single alarm; the fault codes 0, 32 and 41 give one general
        // fault, and codes 149 and 152 none.
        EXPECT_EQ(PresentAlarms(rec, true, Unit(rec).Facts), c.expected) << c.what;
    }
}

TEST(UpsMib, GetNextWalksTheObjectsInOrderAndEndsPastTheLast)
{
    const TUpsInfo rec = OnlineUnit();
    const std::vector<UpsMib::TValue> values = UpsMib::Values(Unit(rec));
    std::vector<UpsMib::TValue> walked;
    // Walking from the subtree prefix with Next(…, false) returns each value strictly after the
    // last one, until nullptr, and must visit the list exactly.
    UpsMib::TOid at = Oid({1, 3, 6, 1, 2, 1, 33});
    while (const UpsMib::TValue *next = UpsMib::Next(values, at, false)) {
        walked.push_back(*next);
        at = next->Oid;
    }
    EXPECT_EQ(walked, values);

    const UpsMib::TOid name = {1, 3, 6, 1, 2, 1, 33, 1, 1, 5, 0};
    // With include true, Next returns an OID that is itself present; an object OID without its .0
    // instance leads to that instance, while Exact finds only whole instances.
    EXPECT_EQ(UpsMib::Next(values, name, true)->Oid, name);                    // AgentX "include"
    EXPECT_EQ(UpsMib::Next(values, Oid({1, 3, 6, 1, 2, 1, 33, 1, 1, 5}), false)->Oid, name); // between objects
    EXPECT_EQ(UpsMib::Exact(values, Oid({1, 3, 6, 1, 2, 1, 33, 1, 1, 5})), nullptr);        // no instance
    EXPECT_EQ(UpsMib::Exact(values, Oid({1, 3, 6, 1, 2, 1, 33, 1, 7, 1, 0})), nullptr);     // upsTestId: not served
    // Past the last value, or past the subtree at 1.3.6.1.2.1.34, Next gives nullptr.
    EXPECT_EQ(UpsMib::Next(values, values.back().Oid, false), nullptr);
    EXPECT_EQ(UpsMib::Next(values, Oid({1, 3, 6, 1, 2, 1, 34}), false), nullptr);
}

TEST(UpsMib, NotificationsCarryTheRfcVarbindsAndTheUnitsName)
{
    TUpsInfo rec = OnlineUnit();
    rec.State = kStateBattery;
    rec.InputSupply = 2;
    rec.BattBackupTime = 42;
    UpsMib::TUnit unit = Unit(rec);
    unit.SecondsOnBattery = 61;

    // The on-battery notification carries runtime 42 (2.3.0), seconds on battery 61 (2.2.0), the
    // low runtime of 5 minutes and the unit's name.
    const UpsMib::TNotification onBattery = UpsMib::OnBatteryTrap(unit);
    EXPECT_EQ(UpsMib::OidText(onBattery.TrapOid), QStringLiteral("1.3.6.1.2.1.33.2.1"));
    EXPECT_EQ(Lines(onBattery.VarBinds), (QStringList{
        "1.3.6.1.2.1.33.1.2.3.0 = INTEGER: 42",
        "1.3.6.1.2.1.33.1.2.2.0 = INTEGER: 61",
        "1.3.6.1.2.1.33.1.9.7.0 = INTEGER: 5",
        "1.3.6.1.2.1.33.1.1.5.0 = STRING: Hall 2 / UPS-07",
    }));

    const UpsMib::TAlarmEntry entry{12, UpsMib::kAlarmOnBattery, 900, true};
    // An alarm being added and removed use notifications 2.3 and 2.4 with the same varbinds: the
    // row id 12, the descriptor 6.3.2 for on battery, and the name.
    const UpsMib::TNotification added = UpsMib::AlarmTrap(unit, entry, true);
    const UpsMib::TNotification removed = UpsMib::AlarmTrap(unit, entry, false);
    EXPECT_EQ(UpsMib::OidText(added.TrapOid), QStringLiteral("1.3.6.1.2.1.33.2.3"));
    EXPECT_EQ(UpsMib::OidText(removed.TrapOid), QStringLiteral("1.3.6.1.2.1.33.2.4"));
    const QStringList varbinds = {
        "1.3.6.1.2.1.33.1.6.2.1.1.12 = INTEGER: 12",
        "1.3.6.1.2.1.33.1.6.2.1.2.12 = OID: 1.3.6.1.2.1.33.1.6.3.2",
        "1.3.6.1.2.1.33.1.1.5.0 = STRING: Hall 2 / UPS-07",
    };
    EXPECT_EQ(Lines(added.VarBinds), varbinds);
    EXPECT_EQ(Lines(removed.VarBinds), varbinds);
}

TEST(UpsMib, NamesAreUtf8OfWholeCharactersWithinTheOctetLimit)
{
    const QString euro(QChar(0x20AC));                 // 3 octets
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // 4 octets, a surrogate pair
    const struct {
        const char *what;
        QString name;
        QByteArray expected;
    } cases[] = {
        {"Chinese", QString::fromUtf8("一号机"), QByteArray("\xE4\xB8\x80\xE5\x8F\xB7\xE6\x9C\xBA")},
        {"a replacement character stays one", QString(QChar::ReplacementCharacter) + "A", QByteArray("\xEF\xBF\xBD" "A")},
        {"85 euro signs fill 255 octets", euro.repeated(86), euro.repeated(85).toUtf8()},
        {"the character that would cross 255 is left out", "ab" + euro.repeated(85), "ab" + euro.repeated(84).toUtf8()},
        {"a surrogate pair is never split", "a" + clef.repeated(64), "a" + clef.repeated(63).toUtf8()},
    };
    for (const auto &c : cases) {
        // 86 euro signs are 258 octets, cut to 85 = 255; "ab" plus 85 is 257, cut to 2 + 84 * 3 =
        // 254; "a" plus 64 four-octet characters is 257, cut to 1 + 63 * 4 = 253. The round trip
        // checks that no character was split.
        const QByteArray octets = UpsMib::NameOctets(c.name);
        EXPECT_EQ(octets, c.expected) << c.what;
        EXPECT_LE(octets.size(), 255) << c.what;
        EXPECT_TRUE(QString::fromUtf8(octets).toUtf8() == octets) << c.what;
    }
}

TEST(TUpsAlarmTable, AlarmsComeAndGoWithIdsTimesAndNotifications)
{
    using namespace UpsMib;
    using TChange = TUpsAlarmTable::TChange;
    TUpsAlarmTable table;

    // Every unit starts as not online: listed, but nobody is told.
    TUpsAlarmTable::TUpdate update = table.Update({kAlarmCommunicationsLost}, 1000, false);
    // With false as the last argument the entry is listed but no change is reported. Entry times
    // are a tenth of the time passed: 1000 becomes 100, 2500 becomes 250, and 70000 becomes 7000.
    EXPECT_TRUE(update.Changes.empty());
    EXPECT_EQ(table.Entries(), (std::vector<TAlarmEntry>{{1, kAlarmCommunicationsLost, 100, false}}));

    // The first reply: communications lost goes quietly, what the unit
    // has is told.
    update = table.Update({kAlarmOnBattery, kAlarmInputBad}, 2500, true);
    // Communications lost leaves without a change, while the new rows take ids 2 and 3 and are
    // reported as added; SecondsOnBattery at 2500 + 42000 counts 42 seconds from 2500.
    EXPECT_EQ(update.Changes, (std::vector<TChange>{{{2, kAlarmOnBattery, 250, true}, true},
                                                    {{3, kAlarmInputBad, 250, true}, true}}));
    EXPECT_TRUE(update.OnBatteryTrap);
    EXPECT_EQ(table.InputLineBads(), 1u);
    EXPECT_EQ(table.SecondsOnBattery(2500 + 42000), 42);

    // On battery: the notification again once a minute, not sooner.
    EXPECT_FALSE(table.Update({kAlarmOnBattery, kAlarmInputBad}, 2500 + 59999, true).OnBatteryTrap);
    // The on-battery notification repeats only when 60000 has passed since the last one: 59999 is
    // too soon, 60000 sends it, and 61000 is too soon again.
    EXPECT_TRUE(table.Update({kAlarmOnBattery, kAlarmInputBad}, 2500 + 60000, true).OnBatteryTrap);
    EXPECT_FALSE(table.Update({kAlarmOnBattery, kAlarmInputBad}, 2500 + 61000, true).OnBatteryTrap);

    // The link is lost: that is told first, then the others leave.
    update = table.Update({kAlarmCommunicationsLost}, 70000, true);
    // The new communications lost row (id 4) comes first in the changes, then the removals;
    // leaving battery stops both the notification and the seconds count.
    EXPECT_EQ(update.Changes, (std::vector<TChange>{{{4, kAlarmCommunicationsLost, 7000, true}, true},
                                                    {{2, kAlarmOnBattery, 250, true}, false},
                                                    {{3, kAlarmInputBad, 250, true}, false}}));
    EXPECT_FALSE(update.OnBatteryTrap);
    EXPECT_EQ(table.SecondsOnBattery(71000), 0);

    // Back, on mains: ids are never used again.
    update = table.Update({}, 80000, true);
    EXPECT_EQ(update.Changes, (std::vector<TChange>{{{4, kAlarmCommunicationsLost, 7000, true}, false}}));
    update = table.Update({kAlarmOnBattery}, 90000, true);
    // Ids keep rising and none is reused, so OnBattery returns as id 5; InputLineBads reaches 2
    // here although OnBattery came back alone, with no InputBad row.
    EXPECT_EQ(update.Changes, (std::vector<TChange>{{{5, kAlarmOnBattery, 9000, true}, true}}));
    EXPECT_TRUE(update.OnBatteryTrap);
    EXPECT_EQ(table.InputLineBads(), 2u);
}
