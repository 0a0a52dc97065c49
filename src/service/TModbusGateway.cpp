/*
 * Accepts Modbus TCP clients on one or more listening sockets and answers each whole request from
 * the gateway data, using TModbusTcpCodec to parse requests and build replies. A new connection
 * passes the client cap in OnNewConnection and becomes a TClient. On readyRead, OnReadyRead
 * appends up to kReadChunk bytes to the client's Pending buffer, and HandleRequests cuts it into
 * ADUs, each answered through Answer. Drop and Forget are the only paths that remove a client, and
 * Sweep drops clients that are late or idle on a one-second timer. The counters belong to the
 * caller and are updated on every accept, refusal, answer and drop.
 */
#include "service/TModbusGateway.h"

#include "protocol/ModbusTcpFrame.h"
#include "service/TcpListen.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace {

// The deadlines are checked only at this interval, so a client can outlive its limit by up to one
// second.
constexpr int kSweepIntervalMs = 1000;

} // namespace

TModbusGateway::TModbusGateway(TModbusGatewayData data, TModbusGatewayCounters &counters, TServiceLog log,
                               QObject *parent)
    : QObject(parent), FData(std::move(data)), FCounters(counters), FLog(std::move(log))
{
    FSweepTimer.setInterval(kSweepIntervalMs);
    connect(&FSweepTimer, &QTimer::timeout, this, &TModbusGateway::Sweep);
}

TModbusGateway::~TModbusGateway()
{
    // Close also sets the shared Clients counter to zero, so destroying the gateway leaves the
    // counters consistent.
    Close();
}

bool TModbusGateway::Ready(QStringList *problems) const
{
    // The problem is added only when the caller passed a list; the return value reports readiness
    // either way.
    if (!FCodec.Ready() && problems != nullptr)
        problems->append(QStringLiteral("Modbus gateway cannot start: %1").arg(FCodec.Problem()));
    return FCodec.Ready();
}

bool TModbusGateway::Listen(const QList<TListenAddress> &addresses, QStringList *problems)
{
    // Without a working codec no socket is bound at all.
    if (!Ready(problems))
        return false;
    for (const TListenAddress &address : addresses) {
        auto *server = new QTcpServer(this);
        // An address that cannot be bound is reported by ListenAndReport and skipped; the
        // remaining addresses are still tried.
        if (!ListenAndReport(*server, address, QStringLiteral("Modbus gateway"), FLog, problems)) {
            delete server;
            continue;
        }
        // The server is captured so that the slot drains the queue of the server that signalled.
        connect(server, &QTcpServer::newConnection, this, [this, server] { OnNewConnection(server); });
        FServers.push_back(server);
    }
    // The sweep runs only while something listens; with no bound address the gateway stays idle
    // and Listen returns false.
    if (!FServers.empty())
        FSweepTimer.start();
    return !FServers.empty();
}

void TModbusGateway::Close()
{
    FSweepTimer.stop();
    // Each socket's signals are cut before abort, so disconnected or errorOccurred cannot reach
    // Forget and erase from FClients while this loop walks it.
    for (const auto &client : FClients) {
        client->Socket->disconnect(this);
        client->Socket->abort();
        client->Socket->deleteLater();
    }
    FClients.clear();
    FCounters.Clients = 0;
    for (QTcpServer *server : FServers)
        delete server;
    FServers.clear();
}

QList<TListenAddress> TModbusGateway::Bound() const
{
    QList<TListenAddress> out;
    for (const QTcpServer *server : FServers)
        out << TListenAddress{server->serverAddress(), server->serverPort()};
    return out;
}

void TModbusGateway::OnNewConnection(QTcpServer *server)
{
    // One newConnection signal can stand for several queued connections, so all of them are taken
    // in one pass.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // At the cap, the connection is accepted only to be closed; it is counted but never
        // becomes a client.
        if (ClientCount() >= FLimits.MaxClients) {
            // Modbus has no word for "busy" before a request: the
            // connection is closed at once.
            ++FCounters.ConnectionsRefused;
            // The refusal is logged once each time the cap is reached; Forget clears the flag when
            // the count drops below the cap.
            if (!FCapReported) {
                FCapReported = true;
                Log(QStringLiteral("Modbus gateway: %1 clients connected, refusing more until one leaves")
                        .arg(ClientCount()));
            }
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The read buffer is capped so that Qt holds at most one chunk per client and the rest
        // waits in the kernel.
        socket->setReadBufferSize(kReadChunk);
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto client = std::make_unique<TClient>();
        client->Socket = socket;
        client->Peer = PeerAddressText(*socket);
        // The idle time-out counts from the connect until the first whole request restarts it.
        client->LastRequest.start();
        ++FCounters.ConnectionsAccepted;
        Log(QStringLiteral("Modbus gateway: client %1 connected").arg(QString::fromLatin1(client->Peer)));
        FClients.push_back(std::move(client));
        FCounters.Clients = ClientCount();
        // The slot looks the client up by socket instead of capturing the TClient, which may
        // already be erased when the signal arrives.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (TClient *found = ClientOf(socket))
                OnReadyRead(*found);
        });
        // Both disconnected and errorOccurred can fire for one socket; Forget ignores a socket it
        // no longer knows, so the second call does nothing.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Forget(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { Forget(socket); });
    }
}

void TModbusGateway::OnReadyRead(TClient &client)
{
    QElapsedTimer busy;
    busy.start();
    // New bytes are appended to any partial request left from earlier reads.
    client.Pending += client.Socket->read(kReadChunk);
    const QString why = HandleRequests(client);
    // BusyNs accumulates the time spent reading and answering, including this read.
    FCounters.BusyNs += static_cast<std::uint64_t>(busy.nsecsElapsed());
    if (!why.isEmpty())
        Drop(client, why);
}

QString TModbusGateway::HandleRequests(TClient &client)
{
    // start is the offset of the first byte not yet consumed; the buffer is trimmed once after the
    // loop rather than after each request.
    qsizetype start = 0;
    QString why;
    for (;;) {
        const QByteArrayView rest = QByteArrayView(client.Pending).sliced(start);
        // A negative length means the bytes cannot be a Modbus TCP header, zero means the ADU is
        // not whole yet, and a positive value is the whole ADU's size.
        const int length = ModbusTcpAduLength(rest);
        if (length < 0) {
            why = QStringLiteral("not a Modbus TCP header");
            break;
        }
        if (length == 0)
            break;
        // The codec refuses an ADU whose declared length differs from what libmodbus parsed; once
        // framing is lost, nothing further on the stream can be cut reliably.
        const std::optional<TModbusRequest> request = FCodec.Read(rest.first(length));
        if (!request) {
            why = QStringLiteral("a request whose length field does not match it");
            break;
        }
        start += length;
        client.LastRequest.restart();
        client.Socket->write(Answer(*request));
        // Replies that pile up unread past MaxPendingReplies (65536 bytes by default) end the
        // client, so a client that never reads cannot grow the socket's buffer without bound.
        if (client.Socket->bytesToWrite() > FLimits.MaxPendingReplies) {
            why = QStringLiteral("it does not read its replies");
            break;
        }
    }
    // RequestBegun is cleared when nothing is left, and restarted when a leftover is new: either
    // no timer ran yet, or at least one request was consumed and the rest is the start of the next
    // one. Example: one and a half requests arrive; the first is answered, start is greater than
    // zero, and the deadline now counts from this read for the half.
    client.Pending.remove(0, start);
    if (client.Pending.isEmpty())
        client.RequestBegun.invalidate();
    else if (!client.RequestBegun.isValid() || start > 0)
        client.RequestBegun.start();
    return why;
}

QByteArray TModbusGateway::Answer(const TModbusRequest &request)
{
    const TModbusAnswer answer = AnswerModbusRequest(FData, request);
    if (answer.Exception != 0) {
        // Refused is indexed by the exception code byte, which always fits its 256 entries.
        ++FCounters.Refused[answer.Exception];
        return FCodec.ReplyException(answer.Exception);
    }
    ++FCounters.Served;
    // The codec reads the request's Count registers from this pointer.
    return FCodec.ReplyValues(answer.Values.data());
}

void TModbusGateway::Drop(TClient &client, const QString &why)
{
    ++FCounters.ClientsDropped;
    Log(QStringLiteral("Modbus gateway: dropped client %1: %2").arg(QString::fromLatin1(client.Peer), why));
    QTcpSocket *socket = client.Socket;
    // Signals are cut before abort so that only the Forget call below removes the client.
    socket->disconnect(this);
    socket->abort();
    Forget(socket);
}

void TModbusGateway::Forget(QTcpSocket *socket)
{
    const auto found = FindClientOf(FClients, socket);
    if (found == FClients.end())
        return;
    FClients.erase(found);
    FCounters.Clients = ClientCount();
    socket->disconnect(this);
    socket->deleteLater();
    // Once below the cap, the next refusal is logged again.
    if (ClientCount() < FLimits.MaxClients)
        FCapReported = false;
}

TModbusGateway::TClient *TModbusGateway::ClientOf(QTcpSocket *socket)
{
    const auto found = FindClientOf(FClients, socket);
    return found != FClients.end() ? found->get() : nullptr;
}

void TModbusGateway::Sweep()
{
    // Late clients are gathered first because Drop erases from FClients, which is being walked
    // here.
    std::vector<std::pair<QTcpSocket *, QString>> late;
    for (const auto &client : FClients) {
        // An unfinished request is judged by its deadline before the idle time-out is considered;
        // whole seconds are shown, so a limit of 10000 ms reads as 10 s.
        if (client->RequestBegun.isValid() && client->RequestBegun.elapsed() > FLimits.RequestDeadlineMs)
            late.emplace_back(client->Socket, QStringLiteral("a request not whole within %1 s")
                                                  .arg(FLimits.RequestDeadlineMs / 1000));
        else if (client->LastRequest.elapsed() > FLimits.IdleTimeoutMs)
            late.emplace_back(client->Socket, QStringLiteral("no request for %1 s").arg(FLimits.IdleTimeoutMs / 1000));
    }
    for (const auto &[socket, why] : late)
        if (TClient *client = ClientOf(socket))
            Drop(*client, why);
}

void TModbusGateway::Log(const QString &line) const
{
    if (FLog)
        FLog(line);
}
