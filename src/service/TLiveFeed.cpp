/*
 * Serves the Server-Sent Events stream of /api/live. Each new client gets the head and a full
 * snapshot; after that, a timer sends only the units and bus state whose JSON changed, while
 * events and, for clients that asked, bus frames go out as they happen. The last JSON of each
 * unit, the bus JSON and a key of the device list tell what changed. A changed list sends a fresh
 * snapshot to all. A client that falls behind is dropped through the guard.
 */
#include "service/TLiveFeed.h"

#include "app/TSettings.h"
#include "log/TEventRec.h"
#include "model/TDeviceList.h"
#include "model/TUpsInfoTable.h"
#include "protocol/TCommDebug.h"
#include "protocol/TEngineState.h"
#include "service/DeviceJson.h"
#include "service/ExportedDevice.h"
#include "service/LiveRecordJson.h"
#include "service/NutVariables.h"
#include "service/THttpConnectionGuard.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTcpSocket>

#include <algorithm>

namespace {

// No length: the body runs until either side closes. No store: a proxy must
// pass each message on as it comes.
const QByteArray kHead = QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                                           "Content-Type: text/event-stream; charset=utf-8\r\n"
                                           "Cache-Control: no-store\r\n"
                                           "X-Content-Type-Options: nosniff\r\n"
                                           "X-Accel-Buffering: no\r\n"
                                           "Connection: close\r\n\r\n");
// An SSE comment line: clients ignore it, but it keeps a quiet stream from looking idle.
const QByteArray kKeepAlive = QByteArrayLiteral(": keep-alive\n\n");

QByteArray Compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject UnitObject(const TExportedDevice &device, bool portOpened, const TFilledValues &filled)
{
    QJsonObject unit = DeviceJsonObject(device, portOpened, filled);
    unit.insert(QLatin1String("record"), RecordJson(*device.Rec));
    return unit;
}

} // namespace

TLiveFeed::TLiveFeed(const THttpData &data, THttpConnectionGuard &guard, TServiceLog log, QObject *parent)
    : QObject(parent), FData(data), FGuard(guard), FLog(std::move(log))
{
    FTimer.setInterval(kTickMs);
    connect(&FTimer, &QTimer::timeout, this, &TLiveFeed::Tick);
}

TLiveFeed::~TLiveFeed() = default;

// One "event:" line and one "data:" line, ended by a blank line: Message("bus", "{}") gives
// "event: bus\ndata: {}\n\n". The JSON must be compact so that it holds no newline.
QByteArray TLiveFeed::Message(const char *event, const QByteArray &json)
{
    return QByteArrayLiteral("event: ") + event + QByteArrayLiteral("\ndata: ") + json + QByteArrayLiteral("\n\n");
}

int TLiveFeed::ClientCount() const
{
    // Only sockets still connected count, so a closing client no longer holds a place.
    return static_cast<int>(std::count_if(FClients.begin(), FClients.end(), [](const TClient &client) {
        return !client.Socket.isNull() && client.Socket->state() == QAbstractSocket::ConnectedState;
    }));
}

bool TLiveFeed::Add(QTcpSocket *socket, bool frames)
{
    Forget();
    // Counted after Forget, so closed clients have freed their places first.
    if (ClientCount() >= kMaxClients)
        return false;
    FGuard.NoteStreaming(socket);
    // The others hear what changed up to now first, so that the snapshot
    // of the new one and the changes all hear next start from one picture.
    if (!FClients.empty())
        Tick();
    FClients.push_back({socket, frames});
    // The head goes out with the first snapshot in one write. Snapshot also resets FLastUnits,
    // FLastBus and FLastList, which is why the others had to tick first.
    Write(socket, kHead + Message("snapshot", Snapshot()));
    // The timer runs only while there are clients; Tick stops it once the last one has gone.
    FTimer.start();
    FSinceWrite.start();
    return true;
}

void TLiveFeed::Event(const TEventRec &rec)
{
    Forget();
    if (FClients.empty())
        return;
    // An empty object is not sent.
    const QJsonObject event = EventJsonObject(rec, FData.DeviceList);
    if (!event.isEmpty())
        Broadcast(Message("event", Compact(event)));
}

void TLiveFeed::Frame(bool sent, const QByteArray &bytes)
{
    // With no client wanting frames, no JSON is built for the frame.
    if (std::none_of(FClients.begin(), FClients.end(), [](const TClient &client) { return client.Frames; }))
        return;
    Forget();
    const QJsonObject frame{
        {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"dir", sent ? QStringLiteral("tx") : QStringLiteral("rx")},
        {"hex", QString::fromLatin1(bytes.toHex(' '))},
    };
    // framesOnly: only frame clients get it, and FSinceWrite is not restarted, so the other
    // clients still get their keep-alive.
    Broadcast(Message("frame", Compact(frame)), true);
}

void TLiveFeed::Tick()
{
    Forget();
    // With nobody listening, the timer stops and the kept JSON is freed.
    if (FClients.empty()) {
        FTimer.stop();
        FLastUnits.clear();
        FLastList.clear();
        FLastBus.clear();
        return;
    }
    // A unit added, removed or renamed changes the key. In that case every client gets a fresh
    // snapshot instead of unit messages, and Snapshot stores the new key.
    if (ListKey() != FLastList) {
        Broadcast(Message("snapshot", Snapshot()));
        return;
    }
    QByteArray out;
    const bool portOpened = FData.PortOpened();
    const TFilledValues filled = FilledValues(FData.Settings.PortInfo.Protocol);
    for (const TExportedDevice &device : ExportedDevices(FData.DeviceList, FData.UpsInfo, portOpened)) {
        QByteArray unit = Compact(UnitObject(device, portOpened, filled));
        // operator[] creates an empty entry for an address not seen before, so that unit always
        // counts as changed and is sent.
        QByteArray &last = FLastUnits[device.Addr];
        if (unit != last) {
            out += Message("unit", unit);
            last = std::move(unit);
        }
    }
    const QByteArray bus = BusJson();
    if (bus != FLastBus) {
        out += Message("bus", bus);
        FLastBus = bus;
    }
    // All of a tick's changes go to each client in one write. A tick with no changes sends a
    // keep-alive only once kKeepAliveMs have passed since the last write to all clients.
    if (!out.isEmpty())
        Broadcast(out);
    else if (FSinceWrite.elapsed() >= kKeepAliveMs)
        Broadcast(kKeepAlive);
}

QByteArray TLiveFeed::BusJson() const
{
    const TCommDebug &debug = FData.Debug;
    const bool portOpened = FData.PortOpened();
    QJsonArray frameErrors;
    for (const std::int32_t count : debug.ErrCnt)
        frameErrors.append(count);
    const QJsonObject counters{
        {"sent", debug.SendCnt},
        {"received", debug.AckCnt},
        {"valid", debug.AckOkCnt},
        {"frameErrors", frameErrors},
        {"stray", debug.StrayReplyCnt},
        {"echoed", debug.EchoedCnt},
        {"framesSentTotal", static_cast<qint64>(debug.FramesSentTotal)},
        {"repliesValidTotal", static_cast<qint64>(debug.RepliesValidTotal)},
        {"repliesInvalidTotal", static_cast<qint64>(debug.RepliesInvalidTotal)},
        {"echoedTotal", static_cast<qint64>(debug.EchoedTotal)},
    };
    return Compact(QJsonObject{
        {"host", QSysInfo::machineHostName()},
        {"port", FData.Settings.PortInfo.ComName},
        {"protocol", FData.Settings.PortInfo.Protocol},
        {"protocolName", NutVariables::ProtocolName(FData.Settings.PortInfo.Protocol)},
        {"portOpen", portOpened},
        {"linkUp", portOpened && FData.LinkUp()},
        {"lastRoundMs", static_cast<qint64>(FData.Engine.LastRoundMs)},
        {"lastStateSweepMs", static_cast<qint64>(FData.Engine.LastStateSweepMs)},
        {"counters", counters},
    });
}

QByteArray TLiveFeed::Snapshot()
{
    const bool portOpened = FData.PortOpened();
    const TFilledValues filled = FilledValues(FData.Settings.PortInfo.Protocol);
    // Cleared first, so units that have left the list leave no stale entries.
    FLastUnits.clear();
    QByteArray units;
    for (const TExportedDevice &device : ExportedDevices(FData.DeviceList, FData.UpsInfo, portOpened)) {
        QByteArray unit = Compact(UnitObject(device, portOpened, filled));
        units += (units.isEmpty() ? "" : ",") + unit;
        FLastUnits[device.Addr] = std::move(unit);
    }
    FLastBus = BusJson();
    FLastList = ListKey();
    // Spliced by hand: the units are already written out once for the
    // change check.
    return QByteArrayLiteral("{\"bus\":") + FLastBus + QByteArrayLiteral(",\"units\":[") + units
           + QByteArrayLiteral("]}");
}

QByteArray TLiveFeed::ListKey() const
{
    QByteArray key;
    // Positions run from 1 to Count(), so the key holds every address and name in list order; a
    // reorder also counts as a change.
    for (int position = 1; position <= FData.DeviceList.Count(); ++position) {
        const TDeviceNode *device = FData.DeviceList.At(position);
        key += QByteArray::number(device->Addr) + '=' + device->NameText().toUtf8() + '\n';
    }
    return key;
}

void TLiveFeed::Broadcast(const QByteArray &message, bool framesOnly)
{
    // Copied: a dropped client leaves the list while it is walked.
    const std::vector<TClient> clients = FClients;
    // A socket deleted since the copy was taken is skipped by the null check.
    for (const TClient &client : clients)
        if (!client.Socket.isNull() && (client.Frames || !framesOnly))
            Write(client.Socket.data(), message);
    if (!framesOnly)
        FSinceWrite.start();
}

void TLiveFeed::Write(QTcpSocket *socket, const QByteArray &message)
{
    // Judged by what is still waiting from before, so that one large
    // message (a snapshot of a full bus) never drops a client that reads.
    if (socket->bytesToWrite() <= FMaxPendingBytes) {
        socket->write(message);
        return;
    }
    // A client with more than FMaxPendingBytes still queued gets nothing more: it is counted in
    // FDropped, logged and dropped through the guard.
    ++FDropped;
    if (FLog)
        FLog(QStringLiteral("HTTP server: live client %1 dropped: it took too little of the stream (%2 bytes waiting)")
                 .arg(socket->peerAddress().toString())
                 .arg(socket->bytesToWrite()));
    FGuard.Drop(socket);
    // Forget then takes the client off the list if the drop has left it unconnected.
    Forget();
}

void TLiveFeed::Forget()
{
    // A client leaves the list once its socket is deleted or is no longer connected.
    std::erase_if(FClients, [](const TClient &client) {
        return client.Socket.isNull() || client.Socket->state() != QAbstractSocket::ConnectedState;
    });
}
