// The NUT server on real loopback sockets against clients that misbehave:
// too many of them, endless lines, binary bytes, silence, never reading,
// thousands of short visits. Every wait is bounded.
#include "service/TNutServer.h"

#include "service/TAuthThrottle.h"
#include "service/TNutUsers.h"
#include "service/TTlsCertificate.h"

#include "app/TMonitorState.h"
#include "model/TDeviceNode.h"
#include "support/EventWait.h"
#include "support/TestCertificates.h"
#include "support/LoopbackPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

class NutServerOnLoopback : public ::testing::Test
{
protected:
    TMonitorState State;
    QStringList Logged;
    std::unique_ptr<TNutServer> Server;

    void Start(const TNutServer::TLimits &limits = {}, const TTlsCertificate *tls = nullptr)
    {
        State.Settings.PortInfo.Protocol = 2;
        State.UpsInfo.Reset();
        State.DeviceList.AddDevice(TDeviceNode::Make(1, QStringLiteral("UPS-01")));
        TUpsInfo &rec = State.UpsInfo[1];
        rec.LinkState = kLinkOnline;
        rec.State = 4;
        rec.StateRead = true;
        rec.InputSupply = 1;
        Server = std::make_unique<TNutServer>(
            TNutData{State.DeviceList, State.UpsInfo, State.CmdQueue, State.Settings, [] { return true; },
                     QStringLiteral("1.0.0.1")},
            [this](const QString &line) { Logged << line; });
        Server->SetLimits(limits);
        Server->SetTls(tls, false);
        QStringList problems;
        ASSERT_TRUE(Server->Listen({TListenAddress{QHostAddress::LocalHost, 0}}, &problems)) << problems.join(' ').toStdString();
    }

    quint16 Port() const { return Server->Bound().first().Port; }

    std::unique_ptr<QTcpSocket> Connect()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, Port());
        EXPECT_TRUE(WaitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
        return socket;
    }

    // The next reply line, or an empty one when none comes in time.
    static QByteArray ReadLine(QTcpSocket &socket)
    {
        WaitUntil([&] { return socket.canReadLine() || socket.state() != QAbstractSocket::ConnectedState; });
        return socket.readLine();
    }

    static QByteArray Ask(QTcpSocket &socket, const QByteArray &line)
    {
        socket.write(line + '\n');
        return ReadLine(socket);
    }

    static bool WaitForClose(QTcpSocket &socket)
    {
        return WaitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000);
    }
};

} // namespace

TEST_F(NutServerOnLoopback, ClientsBeyondTheCapAreToldSoAndClosed)
{
    TNutServer::TLimits limits;
    limits.MaxClients = 3;
    Start(limits);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(Connect());
        EXPECT_EQ(Ask(*clients.back(), "GET VAR ups1 ups.status"), "VAR ups1 ups.status \"OL\"\n");
    }
    for (int i = 0; i < 2; ++i) {
        auto refused = Connect();
        EXPECT_EQ(ReadLine(*refused), "ERR ACCESS-DENIED too many clients\n");
        EXPECT_TRUE(WaitForClose(*refused));
    }
    EXPECT_EQ(Logged.filter(QStringLiteral("refusing more")).size(), 1);

    // NUT's clients ask STARTTLS first and take the refusal as its answer:
    // their real request must be answered too, not meet a closed socket.
    // A client that keeps asking is closed after a few answers.
    auto asking = Connect();
    EXPECT_EQ(ReadLine(*asking), "ERR ACCESS-DENIED too many clients\n");
    EXPECT_EQ(Ask(*asking, "STARTTLS"), "ERR ACCESS-DENIED too many clients\n");
    EXPECT_EQ(Ask(*asking, "GET VAR ups1 ups.status"), "ERR ACCESS-DENIED too many clients\n");
    for (int i = 0; i < 10; ++i)
        asking->write("LIST UPS\n");
    EXPECT_TRUE(WaitForClose(*asking));
    EXPECT_EQ(asking->readAll().count("ERR ACCESS-DENIED"), TNutRefusedClients::kMaxAnswers - 2);

    // Beyond the refused clients it holds, the server still tells each why.
    std::vector<std::unique_ptr<QTcpSocket>> knocking;
    for (int i = 0; i < TNutRefusedClients::kMaxHeld + 3; ++i)
        knocking.push_back(Connect());
    for (auto &refused : knocking)
        EXPECT_EQ(ReadLine(*refused), "ERR ACCESS-DENIED too many clients\n");
    for (auto &refused : knocking)
        EXPECT_TRUE(WaitForClose(*refused));

    // One leaves; the next is served.
    clients.front()->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return Server->ClientCount() == 2; }));
    auto next = Connect();
    EXPECT_EQ(Ask(*next, "NETVER"), "1.3\n");
}

TEST_F(NutServerOnLoopback, TooLongLinesDropTheClientAndBinaryBytesAreOnlyAnswered)
{
    Start();
    auto binary = Connect();
    EXPECT_EQ(Ask(*binary, QByteArray("\x00\xff\xfe garbage\r", 12)), "ERR UNKNOWN-COMMAND\n");
    EXPECT_EQ(Ask(*binary, QByteArray("GET VAR ups1 \x00\x01", 15)), "ERR VAR-NOT-SUPPORTED\n");
    EXPECT_EQ(Ask(*binary, "GET VAR ups1 ups.status"), "VAR ups1 ups.status \"OL\"\n");

    // A line that never ends, and one that ends too late.
    auto endless = Connect();
    endless->write(QByteArray(5000, 'A'));
    EXPECT_TRUE(WaitForClose(*endless));
    auto late = Connect();
    late->write("GET VAR ups1 " + QByteArray(Server->Limits().MaxLineLength, 'x') + "\n");
    EXPECT_TRUE(WaitForClose(*late));

    EXPECT_EQ(Ask(*binary, "NETVER"), "1.3\n") << "the others carry on";
    EXPECT_EQ(Server->ClientCount(), 1);
}

TEST_F(NutServerOnLoopback, SilentClientsAreDroppedAtTheIdleTimeOut)
{
    TNutServer::TLimits limits;
    limits.IdleTimeoutMs = 300;
    Start(limits);
    // Half a line and then nothing, as from a peer that went away unseen.
    auto silent = Connect();
    silent->write("GET VAR ups1");
    EXPECT_TRUE(WaitForClose(*silent));
    EXPECT_EQ(Server->ClientCount(), 0);
    EXPECT_EQ(Server->Protocol().SessionCount(), 0);
}

TEST_F(NutServerOnLoopback, IdleClientsAreKeptUnlessRoomIsNeededForANewOne)
{
    TNutServer::TLimits limits;
    limits.MaxClients = 2;
    limits.SilenceToMakeRoomMs = 500;
    limits.IdleTimeoutMs = 0; // never
    Start(limits);
    auto oldest = Connect();
    EXPECT_EQ(Ask(*oldest, "NETVER"), "1.3\n");
    auto other = Connect();
    EXPECT_EQ(Ask(*other, "NETVER"), "1.3\n");
    QElapsedTimer silence;
    silence.start();
    WaitUntil([&] { return silence.elapsed() > 600; });
    Server->Sweep();
    EXPECT_EQ(Ask(*oldest, "GET VAR ups1 ups.status"), "VAR ups1 ups.status \"OL\"\n") << "kept while idle";

    // At the cap the one silent longest gives way; the one that just asked stays.
    silence.restart();
    WaitUntil([&] { return silence.elapsed() > 600; });
    EXPECT_EQ(Ask(*oldest, "NETVER"), "1.3\n");
    auto newcomer = Connect();
    EXPECT_EQ(Ask(*newcomer, "NETVER"), "1.3\n");
    EXPECT_TRUE(WaitForClose(*other));
    EXPECT_EQ(Ask(*oldest, "NETVER"), "1.3\n");
    EXPECT_EQ(Server->ClientCount(), 2);
    EXPECT_EQ(Logged.filter(QStringLiteral("to make room")).size(), 1);
}

TEST_F(NutServerOnLoopback, AClientThatNeverReadsIsDropped)
{
    Start();
    // A plain socket with a small receive buffer that is never read.
    const int fd = ConnectNeverReading(Port());
    ASSERT_GE(fd, 0);

    const QByteArray request = "LIST VAR ups1\n";
    bool dropped = false;
    for (int sent = 0; sent < 200000 && !dropped;) {
        const ssize_t n = ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
        if (n > 0)
            ++sent;
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            dropped = true; // reset by the server
        QCoreApplication::processEvents();
        dropped = dropped || (sent > 0 && Server->ClientCount() == 0);
    }
    ::close(fd);
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(WaitUntil([&] { return Server->ClientCount() == 0; }));
    auto next = Connect();
    EXPECT_EQ(Ask(*next, "NETVER"), "1.3\n");
}

TEST_F(NutServerOnLoopback, ThousandsOfShortVisitsLeaveNothingBehind)
{
    Start();
    for (int i = 0; i < 2000; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, Port());
        ASSERT_TRUE(WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) << i;
        if (i % 2 == 0) {
            ASSERT_EQ(Ask(socket, "NETVER"), "1.3\n") << i;
            socket.disconnectFromHost();
        } else {
            socket.abort(); // gone without a word
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return Server->ClientCount() == 0; }, 10000)) << Server->ClientCount();
    EXPECT_EQ(Server->Protocol().SessionCount(), 0);
    auto last = Connect();
    EXPECT_EQ(Ask(*last, "NETVER"), "1.3\n");
}

namespace {

// The server with a certificate of a test CA, and clients that switch to
// TLS the way upsc does: STARTTLS, its answer, then the handshake.
class NutServerWithTls : public NutServerOnLoopback
{
protected:
    TestCertificates Certificates;
    TTlsCertificate Tls{QStringLiteral("NUT server"), [this](const QString &line) { Logged << line; }};

    // The server goes before the certificate it holds.
    void TearDown() override { Server.reset(); }

    void StartWithTls(const TNutServer::TLimits &limits = {})
    {
        ASSERT_TRUE(Certificates.MakeCa()) << Certificates.ErrorText().toStdString();
        const TestCertificates::TPair pair = Certificates.MakeServer(QStringLiteral("server"));
        ASSERT_TRUE(Tls.Load(pair.Cert, pair.Key)) << Logged.join('\n').toStdString();
        Start(limits, &Tls);
    }

    std::unique_ptr<QSslSocket> ConnectTls()
    {
        auto socket = std::make_unique<QSslSocket>();
        QSslConfiguration configuration = socket->sslConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromPath(Certificates.CaFile()));
        socket->setSslConfiguration(configuration);
        socket->setPeerVerifyName(QStringLiteral("localhost"));
        socket->connectToHost(QHostAddress::LocalHost, Port());
        EXPECT_TRUE(WaitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
        return socket;
    }

    static bool Handshake(QSslSocket &socket)
    {
        socket.startClientEncryption();
        return WaitUntil([&] { return socket.isEncrypted() || socket.state() != QAbstractSocket::ConnectedState; },
                         10000) && socket.isEncrypted();
    }

    // A client served over TLS from start to end.
    void ExpectServedOverTls()
    {
        auto client = ConnectTls();
        ASSERT_EQ(Ask(*client, "STARTTLS"), "OK STARTTLS\n");
        ASSERT_TRUE(Handshake(*client)) << client->errorString().toStdString();
        EXPECT_EQ(Ask(*client, "GET VAR ups1 ups.status"), "VAR ups1 ups.status \"OL\"\n");
    }
};

} // namespace

TEST_F(NutServerWithTls, StartTlsCarriesTheSessionOnAndDropsWhatWasSlippedInBehindIt)
{
    StartWithTls();
    auto client = ConnectTls();
    // A USERNAME sent in clear right behind STARTTLS must not count.
    client->write("STARTTLS\nUSERNAME intruder\n");
    ASSERT_EQ(ReadLine(*client), "OK STARTTLS\n");
    ASSERT_TRUE(Handshake(*client)) << client->errorString().toStdString();
    EXPECT_GE(client->sessionProtocol(), QSsl::TlsV1_2);
    EXPECT_EQ(Ask(*client, "USERNAME admin"), "OK\n");
    EXPECT_EQ(Ask(*client, "LIST UPS"), "BEGIN LIST UPS\n");
    EXPECT_EQ(ReadLine(*client), "UPS ups1 \"UPS-01\"\n");
    EXPECT_EQ(ReadLine(*client), "END LIST UPS\n");
    EXPECT_EQ(Ask(*client, "STARTTLS"), "ERR ALREADY-SSL-MODE\n");

    // A server without a certificate keeps its old answer.
    Server.reset();
    Start();
    auto plain = Connect();
    EXPECT_EQ(Ask(*plain, "STARTTLS"), "ERR FEATURE-NOT-CONFIGURED\n");
}

TEST_F(NutServerWithTls, ABadOrStalledHandshakeCostsOnlyItsOwnConnection)
{
    TNutServer::TLimits limits;
    limits.MaxClients = 400;
    limits.HandshakeTimeoutMs = 120000; // until all of them are in
    ASSERT_EQ(limits.IdleTimeoutMs, 0) << "idle clients are kept, stalled handshakes are not";
    StartWithTls(limits);

    // Plain text where the handshake belongs.
    auto plain = Connect();
    EXPECT_EQ(Ask(*plain, "STARTTLS"), "OK STARTTLS\n");
    plain->write("USERNAME admin\nPASSWORD s3cret\n");
    EXPECT_TRUE(WaitForClose(*plain));
    EXPECT_TRUE(WaitUntil([&] { return !Logged.filter(QStringLiteral("TLS handshake with 127.0.0.1 failed")).isEmpty(); }))
        << Logged.join('\n').toStdString();

    // A client hello without STARTTLS: answered as the text it is not,
    // and the client gives up.
    auto hasty = ConnectTls();
    EXPECT_FALSE(Handshake(*hasty));
    EXPECT_TRUE(WaitForClose(*hasty));
    ExpectServedOverTls();

    // Handshakes that never finish: STARTTLS and then silence, or half a
    // client hello. Each holds one connection until the handshake's
    // deadline, though idle clients are kept for ever.
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (int i = 0; i < 300; ++i) {
        stalled.push_back(Connect());
        stalled.back()->write(i % 2 == 0 ? QByteArray("STARTTLS\n") : QByteArray("STARTTLS\n\x16\x03\x01\x02\x00\x01", 16));
    }
    ASSERT_TRUE(WaitUntil([&] { return Server->ClientCount() == 300; }, 20000)) << Server->ClientCount();
    ExpectServedOverTls();
    limits.HandshakeTimeoutMs = 1000;
    Server->SetLimits(limits);
    for (auto &socket : stalled)
        EXPECT_TRUE(WaitForClose(*socket));
    EXPECT_TRUE(WaitUntil([&] { return Server->ClientCount() == 0; })) << Server->ClientCount();
    ExpectServedOverTls();
}

// Guessing passwords from one address, each guess on a new connection, on
// the throttle's own clock: the answers come ever later, the log gets a few
// lines, other connections are answered at once, and the right password
// still works.
TEST_F(NutServerOnLoopback, PasswordGuessingIsSlowedDownAndLoggedInAFewLines)
{
    Start();
    Server->Protocol().SetUsers(TNutUsers::Parse("[mon]\n password = right\n upsmon primary\n"));
    qint64 now = 5000000;
    Server->AuthThrottle().SetClock([&now] { return now; });
    const qint64 start = now;
    const QByteArray peer = "127.0.0.1";

    // Sends the lines and waits for the answer to the last, moving the
    // clock on by whatever the address still has to wait.
    const auto attempt = [&](const QByteArray &password) {
        auto socket = Connect();
        socket->write("USERNAME mon\nPASSWORD " + password + "\nLOGIN ups1\n");
        QByteArray answers;
        const auto answered = [&] {
            answers += socket->readAll();
            return answers.count('\n') >= 3;
        };
        while (!answered()) {
            EXPECT_TRUE(WaitUntil([&] { return answered() || Server->AwaitingClientCount() > 0; }));
            if (Server->AwaitingClientCount() > 0) {
                now += Server->AuthThrottle().WaitMs(peer);
                Server->ResumeWaitingClients();
                Server->Sweep();
            }
        }
        return answers.split('\n').value(2);
    };

    std::vector<qint64> answeredAt;
    auto bystander = Connect();
    for (int guess = 0; guess < 300; ++guess) {
        ASSERT_EQ(attempt("wrong" + QByteArray::number(guess)), "ERR ACCESS-DENIED") << guess;
        answeredAt.push_back(now - start);
        if (guess == 2) {
            // Meanwhile another connection is not slowed down.
            EXPECT_EQ(Ask(*bystander, "GET VAR ups1 ups.status"), "VAR ups1 ups.status \"OL\"\n");
        }
    }
    const std::vector<qint64> first(answeredAt.begin(), answeredAt.begin() + 8);
    EXPECT_EQ(first, (std::vector<qint64>{0, 1000, 3000, 7000, 15000, 31000, 61000, 91000}));
    const auto inFirst30s = std::count_if(answeredAt.begin(), answeredAt.end(), [](qint64 t) { return t < 30000; });
    EXPECT_EQ(inFirst30s, 5);
    EXPECT_GE(answeredAt.back(), 30000);

    const QStringList failures = Logged.filter(QStringLiteral("fail")) + Logged.filter(QStringLiteral("denied"));
    EXPECT_LE(failures.size(), 20) << failures.join('\n').toStdString();
    EXPECT_TRUE(Logged.contains(QStringLiteral("NUT: 5 failed logins from 127.0.0.1 in the last minute")))
        << Logged.join('\n').toStdString();
    EXPECT_EQ(Logged.filter(QStringLiteral("access denied")).size(), 1);

    // The right password waits its turn, then works, and the delay is gone.
    EXPECT_EQ(attempt("right"), "OK");
    EXPECT_EQ(Server->AuthThrottle().WaitMs(peer), 0);
}

TEST(TAuthThrottle, DelaysGrowPerAddressAndStartAgainAfterASuccessOrTenQuietMinutes)
{
    qint64 now = 0;
    QStringList logged;
    TAuthThrottle throttle([&logged](const QString &line) { logged << line; }, [&now] { return now; });
    const QByteArray a = "10.1.2.3";
    const QByteArray b = "10.1.2.4";
    std::vector<qint64> waits;
    for (int i = 0; i < 8; ++i) {
        throttle.NoteFailure(a, QStringLiteral("denied"));
        waits.push_back(throttle.WaitMs(a));
        now += throttle.WaitMs(a);
    }
    EXPECT_EQ(waits, (std::vector<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    EXPECT_EQ(throttle.WaitMs(b), 0) << "another address";

    throttle.NoteSuccess(a);
    EXPECT_EQ(throttle.WaitMs(a), 0);
    throttle.NoteFailure(a, QStringLiteral("denied"));
    EXPECT_EQ(throttle.WaitMs(a), 1000);
    throttle.NoteFailure(a, QStringLiteral("denied"));
    EXPECT_EQ(throttle.WaitMs(a), 2000);
    now += TAuthThrottle::kForgetAfterMs;
    throttle.Sweep();
    throttle.NoteFailure(a, QStringLiteral("denied again"));
    EXPECT_EQ(throttle.WaitMs(a), 1000);
    EXPECT_EQ(logged.first(), QStringLiteral("denied"));
    EXPECT_EQ(logged.last(), QStringLiteral("denied again"));
    EXPECT_TRUE(logged.contains(QStringLiteral("NUT: 5 failed logins from 10.1.2.3 in the last minute")))
        << logged.join('\n').toStdString();
}
