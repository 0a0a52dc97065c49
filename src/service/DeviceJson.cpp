/*
 * Turns the device table and the event log into the JSON the HTTP side serves. DevicesJson walks
 * the exported devices, builds each one with DeviceJsonObject and then adds a stateAge taken from
 * the clock at call time. EventsJson walks the log from its newest end and keeps the records that
 * EventJsonObject gives a text. Texts always go out in both languages at once through
 * BothLanguages. Values and alarms are filled only while a device is online; otherwise they are
 * null or an empty array.
 */
#include "service/DeviceJson.h"

#include "app/TSettings.h"
#include "model/TDeviceList.h"
#include "model/TUpsInfoTable.h"
#include "log/TEventLogModel.h"
#include "model/CodeTexts.h"
#include "model/DeviceNodeLook.h"
#include "service/ExportedDevice.h"
#include "service/StateAge.h"
#include "service/THttpData.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

constexpr quint8 kEnglish = 0;
constexpr quint8 kChinese = 1;

QJsonObject BothLanguages(const std::function<QString(quint8)> &text)
{
    // The text function is called twice, with language code 0 for the "en" key and 1 for the "zh"
    // key.
    return {{"en", text(kEnglish)}, {"zh", text(kChinese)}};
}

QJsonArray Phases(const double (&values)[3])
{
    return {values[0], values[1], values[2]};
}

// The look of the device's tree node, for the colour of its tile.
QString LookName(const TExportedDevice &device, bool portOpened)
{
    // Only the Icon of the node look is used here, so the English language code does not change
    // the result; any icon other than online or alarm gives "offline".
    switch (DeviceNodeLook(device.Name, *device.Rec, portOpened, kEnglish).Icon) {
    case kIconOnline: return QStringLiteral("online");
    case kIconAlarm: return QStringLiteral("alarm");
    default: return QStringLiteral("offline");
    }
}

QJsonValue Values(const TUpsInfo &rec, const TFilledValues &filled)
{
    // Battery capacity and the two currents become JSON null when the protocol does not fill them,
    // so an unfilled field is never shown as a reading; the voltages, frequency and runtime are
    // always written.
    return QJsonObject{
        {"inputVoltage", Phases(rec.InputVolt)},
        {"outputVoltage", Phases(rec.OutputVolt)},
        {"loadPercent", Phases(rec.LoadPercent)},
        {"outputFrequency", rec.OutputFreq},
        {"dcVoltage", rec.DcVolt},
        {"batteryCapacityPercent", filled.BattCapacity ? QJsonValue(rec.BattCapacity) : QJsonValue()},
        {"batteryRuntimeMinutes", rec.BattBackupTime},
        {"chargeCurrent", filled.BattCurrents ? QJsonValue(rec.ChargeCurrent) : QJsonValue()},
        {"dischargeCurrent", filled.BattCurrents ? QJsonValue(rec.DischargeCurrent) : QJsonValue()},
    };
}

QJsonArray Alarms(const TUpsInfo &rec)
{
    QJsonArray alarms;
    // ActiveAlarmCodes has already dropped repeated codes, so each code appears once here.
    for (const qint32 code : ActiveAlarmCodes(rec))
        alarms.append(QJsonObject{{"code", code},
                                  {"text", BothLanguages([code](quint8 language) { return GetAlarmText(code, language); })}});
    return alarms;
}

QJsonValue UtcTime(std::int64_t msSinceEpoch)
{
    // A time of zero or less means there has been no reply, and it becomes null rather than the
    // start of 1970.
    if (msSinceEpoch <= 0)
        return QJsonValue();
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Seconds since the unit's state was last read, to the millisecond; null
// when it never was.
QJsonValue StateAgeSeconds(const TUpsInfo &rec)
{
    const qint64 age = StateAge::AgeMs(rec, QDateTime::currentMSecsSinceEpoch());
    // A negative age means the state was never read; an age of 1234 ms gives 1.234.
    return age < 0 ? QJsonValue() : QJsonValue(age / 1000.0);
}

QString NameAt(const TDeviceList &devices, int addr)
{
    // Device list positions run from 1 to Count. The first node with the address gives the name,
    // and an address that no node has gives an empty name.
    for (int position = 1; position <= devices.Count(); ++position)
        if (devices.At(position)->Addr == addr)
            return devices.At(position)->NameText();
    return QString();
}

} // namespace

QJsonObject DeviceJsonObject(const TExportedDevice &device, bool portOpened, const TFilledValues &filled)
{
    const TUpsInfo &rec = *device.Rec;
    // stateText is given whether or not the device is online, so the tile can still say why it
    // shows no values.
    const bool online = device.Online();
    return {
        {"address", device.Addr},
        {"name", device.Name},
        {"link", device.Link},
        {"look", LookName(device, portOpened)},
        {"state", online ? QJsonValue(rec.State) : QJsonValue()},
        {"stateText", BothLanguages([&](quint8 language) { return DeviceStatusText(rec, portOpened, language); })},
        {"values", online ? Values(rec, filled) : QJsonValue()},
        {"alarms", online ? Alarms(rec) : QJsonArray()},
        {"lastReply", UtcTime(rec.LastReplyMs)},
    };
}

QJsonObject EventJsonObject(const TEventRec &rec, const TDeviceList &devices)
{
    const QJsonObject text = BothLanguages([&rec](quint8 language) { return TEventLogModel::EventText(rec, language); });
    // Only the English text decides whether the record is dropped.
    if (text.value("en").toString().isEmpty())
        return {}; // the viewer lists no row for it either
    return QJsonObject{
        {"time", FormatDateTime(rec.Time)},
        {"address", rec.Addr},
        {"name", NameAt(devices, rec.Addr)},
        {"kind", rec.Kind},
        {"code", rec.Code},
        {"flag", rec.Flag},
        {"text", text},
    };
}

QByteArray DevicesJson(const THttpData &data)
{
    const bool portOpened = data.PortOpened();
    // The filled flags come from the protocol in the port settings, and the same flags serve every
    // device.
    const TFilledValues filled = FilledValues(data.Settings.PortInfo.Protocol);
    QJsonArray devices;
    for (const TExportedDevice &device : ExportedDevices(data.DeviceList, data.UpsInfo, portOpened)) {
        QJsonObject object = DeviceJsonObject(device, portOpened, filled);
        // The age is worked out per device against the current clock each time the body is built.
        object.insert(QLatin1String("stateAge"), StateAgeSeconds(*device.Rec));
        devices.append(object);
    }
    const QJsonObject root{
        {"time", UtcTime(QDateTime::currentMSecsSinceEpoch())},
        {"language", data.Settings.IsChinese() ? QStringLiteral("zh") : QStringLiteral("en")},
        {"portOpen", portOpened},
        {"linkUp", portOpened && data.LinkUp()},
        {"devices", devices},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray EventsJson(const std::vector<TEventRec> &records, const TDeviceList &devices, int limit)
{
    QJsonArray events;
    // The log is read newest first. limit counts only the events that are output, so records
    // without a text do not use it up; a limit of zero or less gives an empty list.
    for (auto it = records.rbegin(); it != records.rend() && events.size() < limit; ++it) {
        const QJsonObject event = EventJsonObject(*it, devices);
        if (!event.isEmpty())
            events.append(event);
    }
    return QJsonDocument(QJsonObject{{"events", events}}).toJson(QJsonDocument::Compact);
}
