/*
 * Accepts NUT clients on TLS-capable listeners, splits each client's input into lines for
 * TNutProtocol and writes the replies back. A client over MaxClients gets in only if the
 * longest-silent client can be dropped; otherwise it goes to TNutRefusedClients. An authentication
 * line from an address TAuthThrottle is delaying parks its client (AwaitingAuth) until
 * FAuthRetryTimer runs ResumeWaitingClients. A one-second sweep drops idle clients and stalled
 * handshakes, resumes accepting and sweeps the refused clients and the throttle. FHandling and
 * FHandlingLost put off removing a client whose socket goes while its lines are handled, so
 * HandleLines never touches a freed TClient.
 */
#include "service/TNutServer.h"

#include "service/TTlsListener.h"
#include "service/TcpListen.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

#include <sys/resource.h>

namespace {

constexpr int kSweepIntervalMs = 1000;

// Each client is a file descriptor, and the usual soft limit of 1024 is no
// more than the clients the server may take: raise it towards the hard
// limit. False when even that is too low.
bool EnsureOpenFileLimit(rlim_t needed)
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true; // nothing known, nothing to say
    if (limit.rlim_cur >= needed)
        return true;
    // With no hard limit the soft one is set to exactly what is needed, else as near as the hard
    // one allows; setrlimit's result is not trusted, the limit is read back. Example: soft 1024,
    // hard 4096, needed 1024 + 256 = 1280 gives soft 1280 and true.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= needed;
}

// Room beside the clients for refused clients, listeners, the HTTP side,
// the port and the log files.
constexpr int kOtherDescriptors = TNutRefusedClients::kMaxHeld + 192;

} // namespace

TNutServer::TNutServer(TNutData data, TServiceLog log, QObject *parent)
    : QObject(parent), FProtocol(std::move(data), log), FLog(std::move(log)), FAuthThrottle(FLog)
{
    FSweepTimer.setInterval(kSweepIntervalMs);
    connect(&FSweepTimer, &QTimer::timeout, this, &TNutServer::Sweep);
    // Every line the protocol refuses counts as a failure against that peer's address.
    FProtocol.SetRefusalSink([this](const TNutSession &session, const QString &line) {
        FAuthThrottle.NoteFailure(session.Peer, line);
    });
    // Single-shot: HandleLines restarts it for the earliest delay still to end.
    FAuthRetryTimer.setSingleShot(true);
    connect(&FAuthRetryTimer, &QTimer::timeout, this, &TNutServer::ResumeWaitingClients);
}

TNutServer::~TNutServer()
{
    Close();
}

bool TNutServer::Listen(const QList<TListenAddress> &addresses, QStringList *problems)
{
    // A limit too low is only logged; listening goes on.
    if (!EnsureOpenFileLimit(static_cast<rlim_t>(FLimits.MaxClients + kOtherDescriptors)))
        Log(QStringLiteral("NUT server: the limit of open files is below MaxClients=%1 and what the program needs "
                           "beside; raise LimitNOFILE or lower MaxClients").arg(FLimits.MaxClients));
    for (const TListenAddress &address : addresses) {
        auto *server = new TTlsListener(FTls, this);
        if (!ListenAndReport(*server, address, QStringLiteral("NUT server"), FLog, problems)) {
            delete server;
            continue;
        }
        connect(server, &QTcpServer::newConnection, this, [this, server] { OnNewConnection(server); });
        // Out of descriptors, Qt stops accepting; the sweep takes it up again.
        connect(server, &QTcpServer::acceptError, this, [this, server](QAbstractSocket::SocketError) {
            // Only the first accept error is logged until the next new connection clears the flag.
            if (!std::exchange(FAcceptErrorReported, true))
                Log(QStringLiteral("NUT server cannot accept a connection: %1").arg(server->errorString()));
        });
        FServers.push_back(server);
    }
    if (!FServers.empty())
        FSweepTimer.start();
    return !FServers.empty();
}

void TNutServer::Close()
{
    FSweepTimer.stop();
    // Each socket is disconnected before abort so its disconnected signal cannot reach Forget
    // while FClients is walked.
    for (const auto &client : FClients) {
        client->Socket->disconnect(this);
        client->Socket->abort();
        client->Socket->deleteLater();
        FProtocol.CloseSession(*client->Session);
    }
    FClients.clear();
    for (QTcpServer *server : FServers)
        delete server; // and the sockets it still parents
    FServers.clear();
}

QList<TListenAddress> TNutServer::Bound() const
{
    QList<TListenAddress> out;
    for (const QTcpServer *server : FServers)
        out << TListenAddress{server->serverAddress(), server->serverPort()};
    return out;
}

void TNutServer::OnNewConnection(QTcpServer *server)
{
    FAcceptErrorReported = false;
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // MakeRoom drops at most one long-silent client; only when it cannot is the newcomer
        // refused.
        if (ClientCount() >= FLimits.MaxClients && !MakeRoom()) {
            Refuse(socket);
            continue;
        }
        socket->setReadBufferSize(kReadChunk);
        // A peer that vanished without closing shows up, at the latest, at
        // the idle time-out; keep-alive lets the kernel find it sooner.
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto client = std::make_unique<TClient>();
        client->Socket = socket;
        client->Session = &FProtocol.OpenSession(PeerAddressText(*socket));
        client->Session->TlsOffered = qobject_cast<QSslSocket *>(socket) != nullptr;
        // Loopback peers may send credentials without TLS even when TLS is required.
        client->Session->CredentialsNeedTls = FRequireTls && !PeerAddress(*socket).isLoopback();
        client->LastInput.start();
        FClients.push_back(std::move(client));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (TClient *found = ClientOf(socket))
                OnReadyRead(*found);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Forget(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { Forget(socket); });
    }
}

void TNutServer::Refuse(QTcpSocket *socket)
{
    if (!FCapReported) {
        FCapReported = true;
        Log(QStringLiteral("NUT server: %1 clients connected, refusing more until one leaves").arg(ClientCount()));
    }
    FRefused.Refuse(socket);
}

void TNutServer::OnReadyRead(TClient &client)
{
    const QByteArray input = client.Socket->readAll();
    // The input is read first so a finished client's bytes are drained rather than left in the
    // buffer.
    if (client.Session->Finished)
        return; // after LOGOUT nothing more is answered
    client.LastInput.restart();
    client.Pending += input;
    // While parked nothing is answered; input only piles up in Pending, up to MaxLineLength bytes.
    if (client.AwaitingAuth) {
        // Answered in order once the delay is over; a line that never
        // ends is still not held.
        if (client.Pending.size() > FLimits.MaxLineLength)
            Drop(client);
        return;
    }
    Process(client);
}

void TNutServer::Process(TClient &client)
{
    QTcpSocket *socket = client.Socket;
    // Forget checks FHandling, so a socket lost during HandleLines only sets FHandlingLost and is
    // forgotten here afterwards.
    FHandling = &client;
    const bool keep = HandleLines(client);
    FHandling = nullptr;
    // The socket may have gone while its lines were answered.
    if (std::exchange(FHandlingLost, false))
        Forget(socket);
    else if (!keep)
        Drop(client);
}

bool TNutServer::HandleLines(TClient &client)
{
    qsizetype start = 0;
    bool keep = true;
    for (;;) {
        const qsizetype end = client.Pending.indexOf('\n', start);
        if (end < 0)
            break;
        // The length excludes the newline, so a line of exactly MaxLineLength bytes is still
        // handled.
        if (end - start > FLimits.MaxLineLength) {
            keep = false;
            break;
        }
        // A view into Pending: it stays valid because Pending is not changed before the reply is
        // written, and paths that clear it return at once.
        QByteArrayView line = QByteArrayView(client.Pending).sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        const bool authentication = TNutProtocol::IsAuthentication(line);
        if (authentication) {
            const qint64 waitMs = FAuthThrottle.WaitMs(client.Session->Peer);
            if (waitMs > 0) {
                // This line and those after it wait; other clients do not.
                client.AwaitingAuth = true;
                // The timer is only ever brought forward: with 5000 ms left and a 2000 ms wait it
                // restarts at 2000; with 1000 ms left it is kept.
                if (!FAuthRetryTimer.isActive() || FAuthRetryTimer.remainingTime() > waitMs)
                    FAuthRetryTimer.start(static_cast<int>(waitMs));
                // Breaking before start moves keeps this authentication line in Pending to be
                // handled on resume.
                break;
            }
        }
        start = end + 1;
        const QByteArray reply = FProtocol.Handle(*client.Session, line);
        // An OK to a PASSWORD line does not clear the address's throttle; other authentication
        // lines answered OK do.
        if (authentication && reply.startsWith("OK") && !line.trimmed().toByteArray().toUpper().startsWith("PASSWORD"))
            FAuthThrottle.NoteSuccess(client.Session->Peer);
        client.Socket->write(reply);
        if (client.Session->TlsRequested && !client.TlsStarted) {
            StartTls(client);
            // StartTls has cleared Pending, so nothing is left to remove.
            return true;
        }
        if (client.Session->Finished) {
            client.Pending.clear();
            client.Socket->disconnectFromHost();
            return true;
        }
        // A client that sends requests but does not read the replies.
        if (client.Socket->bytesToWrite() > FLimits.MaxPendingReplies) {
            keep = false;
            break;
        }
    }
    // The consumed lines go; an unended tail stays, and a tail longer than MaxLineLength drops the
    // client.
    client.Pending.remove(0, start);
    return keep && client.Pending.size() <= FLimits.MaxLineLength;
}

void TNutServer::StartTls(TClient &client)
{
    // Bytes sent behind STARTTLS before the handshake could be commands
    // slipped in by someone on the path; upsd drops them too.
    client.Pending.clear();
    client.TlsStarted = true;
    client.HandshakeClock.start();
    auto *socket = qobject_cast<QSslSocket *>(client.Socket);
    if (socket == nullptr)
        return; // not offered, so never answered "OK STARTTLS"
    TNutSession *session = client.Session;
    connect(socket, &QSslSocket::encrypted, this, [session] { session->Encrypted = true; });
    StartServerTls(*socket, QStringLiteral("NUT server"), FLog);
}

void TNutServer::ResumeWaitingClients()
{
    // Sockets are collected first because Process may drop clients and so erase from FClients.
    std::vector<QTcpSocket *> waiting;
    for (const auto &client : FClients)
        if (client->AwaitingAuth)
            waiting.push_back(client->Socket);
    for (QTcpSocket *socket : waiting) {
        // An earlier one may have dropped it.
        if (TClient *client = ClientOf(socket)) {
            client->AwaitingAuth = false;
            Process(*client);
        }
    }
}

int TNutServer::AwaitingClientCount() const
{
    return static_cast<int>(
        std::count_if(FClients.begin(), FClients.end(), [](const auto &client) { return client->AwaitingAuth; }));
}

void TNutServer::Drop(TClient &client)
{
    QTcpSocket *socket = client.Socket;
    socket->disconnect(this);
    socket->abort();
    Forget(socket);
}

void TNutServer::Forget(QTcpSocket *socket)
{
    const auto found = FindClientOf(FClients, socket);
    if (found == FClients.end())
        return;
    // The handled client stays in FClients until Process sees FHandlingLost and calls Forget
    // again.
    if (found->get() == FHandling) {
        FHandlingLost = true;
        return;
    }
    FProtocol.CloseSession(*(*found)->Session);
    FClients.erase(found);
    socket->disconnect(this);
    socket->deleteLater();
    // Once under the cap, reaching it again is logged anew.
    if (ClientCount() < FLimits.MaxClients)
        FCapReported = false;
}

TNutServer::TClient *TNutServer::ClientOf(QTcpSocket *socket)
{
    const auto found = FindClientOf(FClients, socket);
    return found != FClients.end() ? found->get() : nullptr;
}

bool TNutServer::MakeRoom()
{
    // max_element on elapsed time picks the client with the oldest last input.
    const auto silentLongest = std::max_element(FClients.begin(), FClients.end(), [](const auto &a, const auto &b) {
        return a->LastInput.elapsed() < b->LastInput.elapsed();
    });
    // Neither the client whose lines are being handled nor one silent for less than
    // SilenceToMakeRoomMs is dropped.
    if (silentLongest == FClients.end() || silentLongest->get() == FHandling
        || (*silentLongest)->LastInput.elapsed() < FLimits.SilenceToMakeRoomMs)
        return false;
    TClient &client = **silentLongest;
    Log(QStringLiteral("NUT server: %1 clients connected; closed the connection of %2, silent for %3 s, to make room")
            .arg(ClientCount())
            .arg(QString::fromLatin1(client.Session->Peer))
            .arg(client.LastInput.elapsed() / 1000));
    Drop(client);
    return true;
}

void TNutServer::Sweep()
{
    // Collected first since Drop erases from FClients.
    std::vector<QTcpSocket *> idle;
    for (const auto &client : FClients) {
        if (FLimits.IdleTimeoutMs > 0 && client->LastInput.elapsed() > FLimits.IdleTimeoutMs)
            idle.push_back(client->Socket);
        // Idle clients may be kept for ever, a handshake that never ends may not.
        else if (client->TlsStarted && !client->Session->Encrypted
                 && client->HandshakeClock.elapsed() > FLimits.HandshakeTimeoutMs)
            idle.push_back(client->Socket);
    }
    for (QTcpSocket *socket : idle)
        if (TClient *client = ClientOf(socket))
            Drop(*client);
    FRefused.Sweep();
    for (QTcpServer *server : FServers)
        server->resumeAccepting();
    FProtocol.NotePhases();
    FAuthThrottle.Sweep();
}

void TNutServer::Log(const QString &line) const
{
    if (FLog)
        FLog(line);
}
