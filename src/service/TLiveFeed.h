#pragma once

#include "service/ServiceLog.h"
#include "service/THttpData.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <vector>

class QTcpSocket;
class THttpConnectionGuard;
struct TEventRec;

// GET /api/live: the bus as a stream of Server-Sent Events for the
// monitor's console mode. A client gets a "snapshot" of the bus and every
// listed unit on connect, then a "unit" message for each unit whose record
// changed, a "bus" message when the bus's own figures changed (both looked
// at every kTickMs) and an "event" message for each new event record. A
// changed device list sends a new snapshot to everyone. A client that
// asked for them (?frames=1) also gets a "frame" message for every frame
// sent or received on the bus, for a console's Trace window.
//
// Writing never waits for a client: what a client does not take piles up
// in its socket, and one with more than MaxPendingBytes pending is dropped
// (it reconnects and starts again from a snapshot), so a slow console never
// slows the engine. Nothing is built while nobody listens.
class TLiveFeed : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 200;
    static constexpr int kKeepAliveMs = 10000;
    static constexpr int kMaxClients = 16;
    static constexpr qint64 kDefaultMaxPendingBytes = 4 << 20;

    TLiveFeed(const THttpData &data, THttpConnectionGuard &guard, TServiceLog log, QObject *parent = nullptr);
    ~TLiveFeed() override;

    // Answers the request of the socket with the stream's head and the
    // snapshot and keeps it as a client; false, with nothing written, when
    // kMaxClients listen already.
    bool Add(QTcpSocket *socket, bool frames = false);
    // A record just appended to the event log.
    void Event(const TEventRec &rec);
    // A frame just sent on the bus (or a block received), for the clients
    // that asked for frames.
    void Frame(bool sent, const QByteArray &bytes);
    // Sends what changed since the last tick; the timer calls it.
    void Tick();

    void SetMaxPendingBytes(qint64 bytes) { FMaxPendingBytes = bytes; }
    int ClientCount() const;
    quint64 DroppedTotal() const { return FDropped; }

    // The stream's messages, for the feed and its tests.
    static QByteArray Message(const char *event, const QByteArray &json);

private:
    QByteArray BusJson() const;
    QByteArray Snapshot();
    // Address and name of every listed unit: a change means a new snapshot.
    QByteArray ListKey() const;
    void Broadcast(const QByteArray &message, bool framesOnly = false);
    void Write(QTcpSocket *socket, const QByteArray &message);
    void Forget();

    const THttpData &FData;
    THttpConnectionGuard &FGuard;
    TServiceLog FLog;
    struct TClient {
        QPointer<QTcpSocket> Socket;
        bool Frames = false;
    };
    std::vector<TClient> FClients;
    std::map<int, QByteArray> FLastUnits;
    QByteArray FLastBus;
    QByteArray FLastList;
    QTimer FTimer;
    QElapsedTimer FSinceWrite;
    quint64 FDropped = 0;
    qint64 FMaxPendingBytes = kDefaultMaxPendingBytes;
};
