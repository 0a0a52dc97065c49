/*
 * Bounds what HTTP clients can cost the server. Admit checks a total and per-address quota,
 * evicting the longest-stalled client to make room when full, then watches the socket's input.
 * OnReadyRead counts request bytes not yet answered, turning away oversize requests with 413 and
 * aborting clients whose replies pile up. NoteAnswered and NoteStreaming reset that count as
 * replies go out. A one-second sweep, running only while connections exist, aborts idle or closed
 * sockets and answers 408 to requests past their deadline; Forget is the one place a connection
 * leaves the list and gives back its quota.
 */
#include "service/THttpConnectionGuard.h"

#include <QTcpSocket>

#include <algorithm>

namespace {

constexpr int kSweepIntervalMs = 1000;

} // namespace

THttpConnectionGuard::THttpConnectionGuard(QObject *parent) : QObject(parent)
{
    FSweepTimer.setInterval(kSweepIntervalMs);
    connect(&FSweepTimer, &QTimer::timeout, this, &THttpConnectionGuard::Sweep);
}

THttpConnectionGuard::~THttpConnectionGuard()
{
    CloseAll();
}

bool THttpConnectionGuard::Admit(QTcpSocket *socket)
{
    const QHostAddress peer = socket->peerAddress();
    // The limits are copied into the quota on each admission, so a change of FLimits holds from
    // the next connection on.
    FQuota.SetLimits({FLimits.MaxConnections, FLimits.MaxPerAddress, FLimits.LoopbackReserve});
    TConnectionQuota::TVerdict verdict = FQuota.Check(peer);
    // Only a Full verdict tries eviction; any other refusal ends here.
    if (verdict == TConnectionQuota::TVerdict::Full && MakeRoom())
        verdict = FQuota.Check(peer);
    if (verdict != TConnectionQuota::TVerdict::Admit)
        return false;
    FQuota.Add(peer);
    socket->setReadBufferSize(kReadBufferSize);
    auto connection = std::make_unique<TConnection>();
    connection->Socket = socket;
    connection->Peer = peer;
    connection->LastInput.start();
    // Connected before the HTTP server connects its own, so each block is
    // counted before it is parsed.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Forget(socket); });
    FConnections.push_back(std::move(connection));
    // start() on a running timer restarts its interval, so admitting another client does no harm.
    FSweepTimer.start();
    return true;
}

void THttpConnectionGuard::NoteAnswered(QTcpSocket *socket)
{
    if (TConnection *connection = Find(socket)) {
        connection->Unanswered = 0;
        connection->RequestStarted.invalidate();
    }
}

void THttpConnectionGuard::NoteStreaming(QTcpSocket *socket)
{
    if (TConnection *connection = Find(socket)) {
        connection->Streaming = true;
        connection->RequestStarted.invalidate();
    }
}

void THttpConnectionGuard::Drop(QTcpSocket *socket)
{
    if (TConnection *connection = Find(socket))
        Abort(*connection);
}

bool THttpConnectionGuard::MakeRoom()
{
    TConnection *slowest = nullptr;
    // Starting at EvictAfterMs - 1 means only a client stalled at least EvictAfterMs is taken:
    // with 5000, a stall of 4999 ms is spared and 5000 ms is evicted.
    qint64 longest = FLimits.EvictAfterMs - 1;
    for (const auto &connection : FConnections) {
        QTcpSocket *socket = connection->Socket.data();
        // A client taking a long reply is using its slot.
        if (socket == nullptr || connection->TurnedAway || connection->Streaming || socket->bytesToWrite() > 0)
            continue;
        // A request under way is timed from its start, so steady trickling does not hide it;
        // otherwise from the last input.
        const qint64 stalled = connection->RequestStarted.isValid() ? connection->RequestStarted.elapsed()
                                                                    : connection->LastInput.elapsed();
        if (stalled > longest) {
            longest = stalled;
            slowest = connection.get();
        }
    }
    if (slowest == nullptr)
        return false;
    Abort(*slowest);
    return true;
}

void THttpConnectionGuard::CloseAll()
{
    while (!FConnections.empty())
        Abort(*FConnections.back());
    FSweepTimer.stop();
}

void THttpConnectionGuard::OnReadyRead(QTcpSocket *socket)
{
    TConnection *connection = Find(socket);
    if (connection == nullptr)
        return;
    if (connection->TurnedAway || connection->Streaming) {
        socket->readAll(); // nothing more of this client reaches the parser
        return;
    }
    connection->LastInput.restart();
    if (!connection->RequestStarted.isValid())
        connection->RequestStarted.start();
    // The parser reads everything that arrived on each notification, so
    // what is available now came since the last one.
    connection->Unanswered += socket->bytesAvailable();
    // An oversize request gets a 413 first; otherwise a pending reply above MaxPendingReplyBytes
    // means the client is not reading, and it is dropped without an answer.
    if (connection->Unanswered > FLimits.MaxRequestBytes)
        TurnAway(*connection, 413, "Content Too Large");
    else if (socket->bytesToWrite() > FLimits.MaxPendingReplyBytes)
        Abort(*connection);
}

// The connection stays listed, marked so later input is discarded and Sweep sends no 408, until it
// disconnects or expires.
void THttpConnectionGuard::TurnAway(TConnection &connection, int status, const char *reason)
{
    QTcpSocket *socket = connection.Socket.data();
    connection.TurnedAway = true;
    socket->readAll();
    socket->write(ErrorReply(status, reason));
    socket->disconnectFromHost();
}

void THttpConnectionGuard::Abort(TConnection &connection)
{
    // The pointer is copied before Forget, which erases the TConnection holding it; deleteLater
    // lets this run from within the socket's own signal.
    QPointer<QTcpSocket> socket = connection.Socket;
    Forget(socket.data());
    if (socket.isNull())
        return;
    socket->abort();
    socket->deleteLater();
}

void THttpConnectionGuard::Sweep()
{
    std::vector<TConnection *> expired;
    std::vector<TConnection *> tooSlow;
    // Connections are collected first and handled after the loop because Abort erases from
    // FConnections. Streaming connections never expire for idleness.
    for (const auto &connection : FConnections) {
        QTcpSocket *socket = connection->Socket.data();
        if (socket == nullptr || socket->state() == QAbstractSocket::UnconnectedState ||
            (!connection->Streaming && connection->LastInput.elapsed() > FLimits.IdleTimeoutMs))
            expired.push_back(connection.get());
        else if (!connection->TurnedAway && connection->RequestStarted.isValid()
                 && connection->RequestStarted.elapsed() > FLimits.RequestTimeoutMs)
            tooSlow.push_back(connection.get());
    }
    for (TConnection *connection : expired)
        Abort(*connection);
    // Each byte resets the idle time, so a client that sends a request a
    // byte at a time is bounded by the request's deadline instead.
    for (TConnection *connection : tooSlow)
        TurnAway(*connection, 408, "Request Timeout");
    if (FConnections.empty())
        FSweepTimer.stop();
}

QByteArray THttpConnectionGuard::ErrorReply(int status, const char *reason)
{
    // Content-Length is the reason's length plus one for the trailing newline: "Request Timeout"
    // has 15 bytes, so 16.
    return QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reason +
           QByteArrayLiteral("\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: ") +
           QByteArray::number(qstrlen(reason) + 1) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + reason +
           '\n';
}

THttpConnectionGuard::TConnection *THttpConnectionGuard::Find(QTcpSocket *socket)
{
    const auto found = std::find_if(FConnections.begin(), FConnections.end(),
                                    [socket](const auto &connection) { return connection->Socket == socket; });
    return found == FConnections.end() ? nullptr : found->get();
}

void THttpConnectionGuard::Forget(QTcpSocket *socket)
{
    const auto found = std::find_if(FConnections.begin(), FConnections.end(),
                                    [socket](const auto &connection) { return connection->Socket == socket; });
    if (found == FConnections.end())
        return;
    // Cutting this guard's connections to the socket keeps later readyRead or disconnected from
    // reaching a connection no longer listed.
    if (QTcpSocket *watched = (*found)->Socket.data())
        watched->disconnect(this);
    FQuota.Remove((*found)->Peer);
    FConnections.erase(found);
}
