// The console's client against peers that are not a healthy orvand: real
// sockets on 127.0.0.1, answered by hand.
#include "service/TOrvandConnection.h"

#include "app/TMonitorState.h"
#include "service/TConsoleSource.h"
#include "support/EventWait.h"
#include "support/LoopbackPort.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers every request with the same bytes and leaves the connection open
// (or closes it), counting the connections it had.
class CannedHttpServer
{
public:
    explicit CannedHttpServer(QByteArray answer, bool close) : FAnswer(std::move(answer))
    {
        // Port 0 lets the system pick a free loopback port; Url reads it back through serverPort,
        // so each case gets a listener of its own.
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this, close] {
            // The loop drains every pending connection, since one newConnection signal can stand
            // for several; Connections counts each one, which is how the retry test sees that the
            // client came back.
            while (QTcpSocket *socket = FServer.nextPendingConnection()) {
                ++Connections;
                // With the socket as the context object, the handler goes when the socket does.
                // FRequest is one buffer for all connections of this server.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, close] {
                    FRequest += socket->readAll();
                    // Bytes are held until the blank line that ends the request head, and then the
                    // whole canned answer goes out once; clearing FRequest lets a later request on
                    // the same connection be answered again.
                    if (!FRequest.contains("\r\n\r\n"))
                        return;
                    FRequest.clear();
                    socket->write(FAnswer);
                    // With close false the connection stays open after the answer, as an endless
                    // stream would, so only the client's own limits can end it.
                    if (close)
                        socket->disconnectFromHost();
                });
            }
        });
    }

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }
    int Connections = 0;

private:
    QTcpServer FServer;
    QByteArray FAnswer;
    QByteArray FRequest;
};

// A stream head with no Content-Length and Connection: close, so the body runs until the socket
// closes; the cases that follow it all fail on what comes after the head.
const QByteArray kStreamHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";

// For units = 2 the data is {"bus":{},"units":[{"address":1},{"address":2}]}; addresses run 1 to
// 252 and then repeat, so i = 252 gives address 1 again. 100000 units make a message far over the
// 256 KiB default, which is why that case raises the limit to 8 << 20 (8388608 bytes).
QByteArray HugeSnapshot(int units)
{
    QByteArray body = "event: snapshot\ndata: {\"bus\":{},\"units\":[";
    for (int i = 0; i < units; ++i)
        body += (i == 0 ? "" : ",") + QByteArray("{\"address\":") + QByteArray::number(i % 252 + 1) + "}";
    return body + "]}\n\n";
}

} // namespace

// ParseUrl trims spaces and drops a trailing slash, keeps user info and a path, and refuses any
// other scheme, a missing scheme or host, a query and a fragment.
TEST(TOrvandConnection, UrlsAreCheckedBeforeAnythingIsAsked)
{
    const struct {
        const char *text;
        const char *expected; // the URL kept, or empty when refused
    } cases[] = {
        {"http://127.0.0.1:9613", "http://127.0.0.1:9613"},
        {" https://bus-host.example:8443/ ", "https://bus-host.example:8443"},
        {"https://ops:secret@[::1]:9613/orvand", "https://ops:secret@[::1]:9613/orvand"},
        {"ftp://127.0.0.1", ""},
        {"127.0.0.1:9613", ""},
        {"http://", ""},
        {"http://127.0.0.1:9613/?x=1", ""},
        {"http://127.0.0.1:9613/#top", ""},
    };
    for (const auto &c : cases) {
        QString error;
        const QUrl url = TOrvandConnection::ParseUrl(QString::fromLatin1(c.text), &error);
        EXPECT_EQ(url.toString(), QString::fromLatin1(c.expected)) << c.text;
        // *c.expected != 0 is true for a kept URL, so the error text must be empty exactly when
        // the URL is kept and set exactly when it is refused.
        EXPECT_EQ(error.isEmpty(), *c.expected != 0) << c.text;
    }
    QString error;
    // ParseUrlList splits on commas and trims each item; one bad item refuses the whole list and
    // is named in the error, and a list of only blanks gives nothing.
    EXPECT_EQ(TOrvandConnection::ParseUrlList(QStringLiteral("http://a:1, http://b:2"), &error).size(), 2);
    EXPECT_TRUE(TOrvandConnection::ParseUrlList(QStringLiteral("http://a:1,b:2"), &error).isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("b:2"))) << error.toStdString();
    EXPECT_TRUE(TOrvandConnection::ParseUrlList(QStringLiteral(" , "), &error).isEmpty());
}

// Credentials never cross a network in clear; on this host or over https
// they go as HTTP Basic, and the password is never shown.
TEST(TOrvandConnection, APasswordGoesOnlyOverHttpsOrToThisHost)
{
    const struct {
        const char *url;
        bool sent;
    } cases[] = {
        {"http://ops:pw@127.0.0.1:9613", true},
        {"http://ops:pw@localhost:9613", true},
        {"https://ops:pw@bus-host.example:9613", true},
        {"http://ops:pw@bus-host.example:9613", false},
    };
    for (const auto &c : cases) {
        // A null error pointer is accepted by ParseUrl.
        TOrvandConnection connection(TOrvandConnection::ParseUrl(QString::fromLatin1(c.url), nullptr));
        const QNetworkRequest request = connection.Request(QStringLiteral("/api/live"));
        EXPECT_EQ(request.hasRawHeader("Authorization"), c.sent) << c.url;
        EXPECT_EQ(connection.CredentialsRefused().isEmpty(), c.sent) << c.url;
        // The password never appears in the request URL or the shown URL, whether it was sent or
        // refused.
        EXPECT_FALSE(request.url().toString().contains(QLatin1String("pw"))) << c.url;
        EXPECT_FALSE(connection.DisplayUrl().contains(QLatin1String("pw"))) << c.url;
        EXPECT_TRUE(request.url().path().endsWith(QLatin1String("/api/live"))) << c.url;
    }
}

// Whatever answers instead of orvand, the console says which address and
// what is wrong, shows nothing as live, and asks again later by itself
// with a longer pause each time.
TEST(TOrvandConnection, APeerThatIsNotALiveOrvandIsReportedAndTriedAgain)
{
    // maxMessage defaults to 256 * 1024 = 262144 bytes; the over-limit case sends 300000 bytes of
    // data with no line end, and the huge snapshot case raises the limit so that its failure comes
    // from the unit count instead of the size.
    const struct {
        const char *why;
        QByteArray answer;
        bool close;
        const char *said;
        qsizetype maxMessage = 256 * 1024;
    } cases[] = {
        {"a web page", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n<html></html>", true,
         "text/html, not orvand's live stream"},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true, "answered 404"},
        {"a login wanted", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", true, "401 Unauthorized"},
        {"bytes that are not HTTP", QByteArray("\x16\x03\x01 garbage\r\n\r\n") + QByteArray(64, '\xff'), true,
         "orvand at 127.0.0.1:"},
        {"a stream that says nothing", kStreamHead, false, "sent no snapshot"},
        {"a message that is not JSON", kStreamHead + "event: snapshot\ndata: <html>\n\n", false, "not a JSON object"},
        {"a unit before the snapshot", kStreamHead + "event: unit\ndata: {}\n\n", false, "before its snapshot"},
        {"a snapshot of 100,000 units", kStreamHead + HugeSnapshot(100000), false, "100000 units", 8 << 20},
        {"a message over the size limit", kStreamHead + "event: snapshot\ndata: {\"x\":\"" + QByteArray(300000, 'a'), false,
         "larger than"},
    };
    for (const auto &c : cases) {
        CannedHttpServer peer(c.answer, c.close);
        TMonitorState state;
        TConsoleSource console(state, {QUrl(peer.Url())});
        TOrvandConnection::TLimits limits;
        // 700 ms bounds how long an open but silent stream can wait for its snapshot, and a 100 ms
        // first retry keeps the retry checks short.
        limits.SnapshotTimeoutMs = 700;
        limits.MaxMessageBytes = c.maxMessage;
        limits.FirstRetryMs = 100;
        console.Connection(0).SetLimits(limits);
        console.Start();
        ASSERT_TRUE(WaitUntil([&] { return console.Connection(0).Phase() == TOrvandConnection::TPhase::Down; }, 10000))
            << c.why;
        const QString said = console.StatusText();
        EXPECT_TRUE(said.contains(QLatin1String(c.said))) << c.why << ": " << said.toStdString();
        // Every status names the peer's address; for bytes that are not HTTP that is the only text
        // the case checks.
        EXPECT_TRUE(said.contains(QStringLiteral("orvand at 127.0.0.1:"))) << c.why << ": " << said.toStdString();
        EXPECT_FALSE(console.AnyLive()) << c.why;
        // Nothing from a refused peer reaches the monitor state, not even units from a snapshot
        // that parsed.
        EXPECT_EQ(state.DeviceList.Count(), 0) << c.why;
        // The pause is read just after Down; once a second connection has come in and the pause
        // has grown, it must be exactly double, so a first pause of 100 would become 200.
        const int firstPause = console.Connection(0).RetryDelayMs();
        ASSERT_TRUE(WaitUntil([&] { return peer.Connections >= 2; }, 10000)) << c.why;
        ASSERT_TRUE(WaitUntil([&] { return console.Connection(0).RetryDelayMs() > firstPause; }, 10000)) << c.why;
        EXPECT_EQ(console.Connection(0).RetryDelayMs(), 2 * firstPause) << c.why;
    }
}

TEST(TOrvandConnection, NobodyListeningIsSaidToBeUnreachable)
{
    TMonitorState state;
    // FreeLoopbackPort gives a port with no listener, so the connection is refused outright and
    // the status says the peer is unreachable; default limits are used here.
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort());
    TConsoleSource console(state, {QUrl(url)});
    console.Start();
    ASSERT_TRUE(WaitUntil([&] { return console.Connection(0).Phase() == TOrvandConnection::TPhase::Down; }));
    EXPECT_TRUE(console.StatusText().contains(QLatin1String("is unreachable"))) << console.StatusText().toStdString();
    EXPECT_FALSE(console.AnyLive());
}
