/*
 * Checks that DevicesJson and EventsJson turn the fixture's device list, unit records and event
 * log into JSON. The fixture registers three addresses: 1 online with alarm 25 stored twice, 2
 * with a lost link and 3 with a link error. The device tests check texts in both languages, fields
 * that are null unless a unit is online, fields that are null under one protocol, and the effect
 * of a closed port. The event test checks ordering, dropping of events without a text, and the
 * limit.
 */
#include "service/DeviceJson.h"

#include "service/HttpDataFixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Any parse error is reported as a test failure but does not stop the test; a document that is not
// an object yields an empty object, so later lookups fail as ordinary mismatches.
QJsonObject Parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// Texts come as an object keyed by language code; an absent key gives an empty string, which then
// fails the comparison.
QString En(const QJsonValue &texts) { return texts.toObject().value("en").toString(); }
QString Zh(const QJsonValue &texts) { return texts.toObject().value("zh").toString(); }

// Every test starts from this layout and changes only settings or link state. Storing alarm 25 in
// two list slots with AlarmCount 2 lets a test check that a repeated entry is reported as a single
// active alarm.
struct DeviceJsonTest : HttpDataFixture, ::testing::Test {
    DeviceJsonTest()
    {
        Settings.PortInfo.Protocol = 0; // YD/T
        AddDevice(1, QString::fromUtf8("一号机 <b>"));
        AddDevice(2, QStringLiteral("Lost"));
        AddDevice(3, QStringLiteral("Error"));
        TUpsInfo &online = OnlineUnit(1);
        online.AlarmList[0] = 25;
        online.AlarmList[1] = 25;
        online.AlarmCount = 2;
        OnlineUnit(2).LinkState = kLinkLost;
        OnlineUnit(3).LinkState = kLinkError;
    }
};

TEST_F(DeviceJsonTest, EveryDeviceWithItsStateInBothLanguagesAndValuesOnlyWhileOnline)
{
    // Putting the read time 5000 ms in the past makes stateAge, in seconds, at least 5 and well
    // below an hour. Device 2 is given no read time, so its age is expected to be null.
    OnlineUnit(1).StateReadMs = QDateTime::currentMSecsSinceEpoch() - 5000;
    const QJsonObject root = Parse(DevicesJson(Data));
    EXPECT_EQ(root.value("language").toString(), "en");
    EXPECT_TRUE(root.value("portOpen").toBool());
    const QJsonArray devices = root.value("devices").toArray();
    ASSERT_EQ(devices.size(), 3);

    const QJsonObject unit = devices[0].toObject();
    EXPECT_EQ(unit.value("address").toInt(), 1);
    EXPECT_EQ(unit.value("name").toString(), QString::fromUtf8("一号机 <b>"));
    EXPECT_EQ(unit.value("link").toInt(), 0);
    EXPECT_EQ(unit.value("look").toString(), "alarm");
    EXPECT_EQ(unit.value("state").toInt(), 4);
    EXPECT_EQ(En(unit.value("stateText")), "Online");
    EXPECT_EQ(Zh(unit.value("stateText")), QString::fromUtf8("市电状态"));
    EXPECT_EQ(unit.value("lastReply").toString(), "2026-01-01T12:00:00.123Z");
    EXPECT_GE(unit.value("stateAge").toDouble(), 5.0);
    EXPECT_LT(unit.value("stateAge").toDouble(), 3600.0);
    EXPECT_TRUE(devices[1].toObject().value("stateAge").isNull()) << "a state never read has no age";
    const QJsonObject values = unit.value("values").toObject();
    EXPECT_EQ(values.value("inputVoltage").toArray(), (QJsonArray{220.5, 221.5, 222.5}));
    EXPECT_EQ(values.value("loadPercent").toArray(), (QJsonArray{40.0, 45.0, 50.0}));
    EXPECT_EQ(values.value("batteryCapacityPercent").toInt(), 96);
    EXPECT_EQ(values.value("batteryRuntimeMinutes").toInt(), 45);
    EXPECT_EQ(values.value("chargeCurrent").toDouble(), 1.5);
    const QJsonArray alarms = unit.value("alarms").toArray();
    ASSERT_EQ(alarms.size(), 1); // listed twice, active once
    EXPECT_EQ(alarms[0].toObject().value("code").toInt(), 25);
    EXPECT_EQ(En(alarms[0].toObject().value("text")), "Mains volt. abnormal");
    EXPECT_EQ(Zh(alarms[0].toObject().value("text")), QString::fromUtf8("市电电压异常"));

    // Each row is a non-online link: lost gives link 2 with an offline look, and error gives link
    // 1 with an alarm look. Both must have a null state, null values and an empty alarm list.
    const struct {
        int Index;
        int Link;
        const char *Look;
        const char *Text;
    } down[] = {{1, 2, "offline", "Communication lost"}, {2, 1, "alarm", "Communication Error"}};
    for (const auto &c : down) {
        const QJsonObject device = devices[c.Index].toObject();
        EXPECT_EQ(device.value("link").toInt(), c.Link) << c.Text;
        EXPECT_EQ(device.value("look").toString(), c.Look) << c.Text;
        EXPECT_EQ(En(device.value("stateText")), c.Text);
        EXPECT_TRUE(device.value("state").isNull()) << c.Text;
        EXPECT_TRUE(device.value("values").isNull()) << c.Text;
        EXPECT_TRUE(device.value("alarms").toArray().isEmpty()) << c.Text;
    }
}

TEST_F(DeviceJsonTest, ProtocolGapsAreNullAndAClosedPortTakesTheValues)
{
    // Under protocol 1, capacity and charge current are null while runtime is still reported.
    // Language 1 switches the root language to zh.
    Settings.PortInfo.Protocol = 1; // ROrizu
    Settings.Language = 1;
    QJsonObject root = Parse(DevicesJson(Data));
    EXPECT_EQ(root.value("language").toString(), "zh");
    const QJsonObject values = root.value("devices").toArray()[0].toObject().value("values").toObject();
    EXPECT_TRUE(values.value("batteryCapacityPercent").isNull());
    EXPECT_TRUE(values.value("chargeCurrent").isNull());
    EXPECT_EQ(values.value("batteryRuntimeMinutes").toInt(), 45);

    // Once the port is closed, every device reports link 2 and null values, even unit 1, whose own
    // LinkState is still online.
    PortOpen = false;
    root = Parse(DevicesJson(Data));
    EXPECT_FALSE(root.value("portOpen").toBool());
    for (const QJsonValue &device : root.value("devices").toArray()) {
        EXPECT_EQ(device.toObject().value("link").toInt(), 2);
        EXPECT_TRUE(device.toObject().value("values").isNull());
    }
}

TEST_F(DeviceJsonTest, TheNewestEventsWithATextComeFirst)
{
    // addr / 86400 adds addr seconds to the time, so each address's events are one second later
    // than the previous address's; address 1's state event therefore prints as 12:00:01.
    const auto event = [](std::uint8_t addr, std::uint8_t kind, std::int32_t code, std::uint8_t flag) {
        TEventRec rec;
        rec.Time = 46082.5 + addr / 86400.0; // 2026-03-01 12:00:0x
        rec.Addr = addr;
        rec.Kind = kind;
        rec.Code = code;
        rec.Flag = flag;
        return rec;
    };
    const std::vector<TEventRec> log = {
        event(0, kEventKindEvent, 20, kFlagNone), event(1, kEventKindEvent, 22, kFlagNone),
        event(1, kEventKindState, 4, kFlagNone),  event(1, kEventKindAlarm, 25, kAlarmOccurred),
        event(1, kEventKindAlarm, 25, kAlarmCleared), event(2, kEventKindEvent, 99, kFlagNone),
    };
    // Newest first means later in the log: the cleared alarm precedes the occurred one, which
    // precedes the state. With limit 1000 only five of the six records appear, so one record has
    // no text and is always left out.
    const QJsonArray events = Parse(EventsJson(log, DeviceList, 3)).value("events").toArray();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(En(events[0].toObject().value("text")), "Recover from: Mains volt. abnormal");
    EXPECT_EQ(Zh(events[0].toObject().value("text")), QString::fromUtf8("恢复于: 市电电压异常"));
    EXPECT_EQ(events[0].toObject().value("flag").toInt(), 0);
    EXPECT_EQ(En(events[1].toObject().value("text")), "Mains volt. abnormal");
    EXPECT_EQ(En(events[2].toObject().value("text")), "Online");
    EXPECT_EQ(events[2].toObject().value("time").toString(), "2026-03-01 12:00:01");
    EXPECT_EQ(events[2].toObject().value("name").toString(), QString::fromUtf8("一号机 <b>"));

    EXPECT_EQ(Parse(EventsJson(log, DeviceList, 1000)).value("events").toArray().size(), 5);
}

} // namespace
