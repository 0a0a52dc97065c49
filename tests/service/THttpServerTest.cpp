/*
 * Runs a THttpServer on a loopback port over the HttpDataFixture's data and talks to it with raw
 * HTTP clients. It checks the routes, the reuse of built bodies, the limits on requests and
 * connections, and the live event stream. Each test sets the connection guard's limits through
 * Server.Guard().SetLimits, and waits on Guard().ConnectionCount() to see when the guard has
 * acted. TConnectionQuota, the per-host share of connection slots, is checked on its own. On the
 * live side, Live().Tick sends the units that changed, and NoteEvent and NoteFrame push events and
 * frames to the clients that want them.
 */
#include "service/THttpServer.h"

#include "log/TEventRec.h"
#include "service/TConnectionQuota.h"
#include "service/TLiveFeed.h"

#include "service/HttpDataFixture.h"
#include "support/RawHttpClient.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct THttpServerTest : HttpDataFixture, ::testing::Test {
    // Unit 1 is added and online before listening starts; port 0 lets the system pick a free port,
    // read back through Bound.
    THttpServerTest()
    {
        AddDevice(1, QStringLiteral("UPS 1"));
        OnlineUnit(1);
        QStringList problems;
        EXPECT_TRUE(Server.Listen({TListenAddress{QHostAddress::LocalHost, 0}}, &problems))
            << problems.join(' ').toStdString();
    }

    // value(0) falls back to a default entry when nothing is bound.
    quint16 Port() const { return Server.Bound().value(0).Port; }

    QStringList Logged;
    // Declared after Logged, so the list the logger writes to exists when the server is built and
    // outlives it when members are destroyed in reverse order.
    THttpServer Server{Data, [this](const QString &line) { Logged << line; }};
};

TEST_F(THttpServerTest, TheRoutesAndThePageAssetsAnswerAndNothingElse)
{
    // Only the exact listed paths answer, and an unknown query parameter is ignored. The events
    // limit must be an integer from 1 to 1000. A trailing slash, upper case, a double slash, a
    // traversal in plain or percent-encoded form, or a path the assets are stored under all give
    // 404.
    const struct {
        const char *Target;
        int Status;
        const char *Type;
        const char *Contains;
    } cases[] = {
        {"/metrics", 200, "text/plain; version=0.0.4", "orvan_input_voltage_volts{address=\"1\""},
        {"/metrics?format=x", 200, "text/plain; version=0.0.4", "orvan_port_open 1"},
        {"/api/devices", 200, "application/json", "\"name\":\"UPS 1\""},
        {"/api/events?limit=5", 200, "application/json", "\"events\""},
        {"/api/events", 200, "application/json", "\"events\""},
        {"/", 200, "text/html", "<title>Orvan 2000</title>"},
        {"/status.js", 200, "text/javascript", "/api/devices"},
        {"/status.css", 200, "text/css", ".tile"},
        {"/icon.svg", 200, "image/svg+xml", "<svg"},
        {"/api/events?limit=0", 400, "text/plain", "limit"},
        {"/api/events?limit=1001", 400, "text/plain", "limit"},
        {"/api/events?limit=ten", 400, "text/plain", "limit"},
        {"/index.html", 404, "text/plain", "Not Found"},
        {"/metrics/", 404, "text/plain", "Not Found"},
        {"/METRICS", 404, "text/plain", "Not Found"},
        {"//metrics", 404, "text/plain", "Not Found"},
        {"/api", 404, "text/plain", "Not Found"},
        {"/api/devices/1", 404, "text/plain", "Not Found"},
        {"/favicon.ico", 404, "text/plain", "Not Found"},
        {"/../../../../etc/passwd", 404, "text/plain", "Not Found"},
        {"/%2e%2e/%2e%2e/etc/passwd", 404, "text/plain", "Not Found"},
        {"/:/orvan/statuspage/index.html", 404, "text/plain", "Not Found"},
        {"/orvan/statuspage/status.js", 404, "text/plain", "Not Found"},
    };
    for (const auto &c : cases) {
        const RawHttpResponse response = HttpGet(Port(), c.Target);
        EXPECT_EQ(response.Status, c.Status) << c.Target;
        EXPECT_TRUE(response.Header("Content-Type").startsWith(c.Type)) << c.Target << ": " << response.Head.constData();
        EXPECT_TRUE(response.Body.contains(c.Contains)) << c.Target;
        // Every reply carries nosniff, error replies included.
        EXPECT_EQ(response.Header("X-Content-Type-Options"), "nosniff") << c.Target;
    }
    const RawHttpResponse page = HttpGet(Port(), "/");
    EXPECT_TRUE(page.Header("Content-Security-Policy").contains("default-src 'none'"));
}

TEST_F(THttpServerTest, ABodyIsBuiltAgainOnlyOnceItHasAged)
{
    // With a ten-minute maximum age, the bodies built by the first requests are served again even
    // after the input voltage changes. A maximum age of 0 builds a fresh body on each request.
    Server.SetBodyMaxAgeMs(600000);
    const QByteArray series = "orvan_input_voltage_volts{address=\"1\",name=\"UPS 1\",phase=\"A\"} ";
    EXPECT_TRUE(HttpGet(Port(), "/metrics").Body.contains(series + "220.5\n"));
    EXPECT_TRUE(HttpGet(Port(), "/api/devices").Body.contains("[220.5,"));
    UpsInfo[1].InputVolt[0] = 199.5;
    // Asking again builds nothing.
    EXPECT_TRUE(HttpGet(Port(), "/metrics").Body.contains(series + "220.5\n"));
    EXPECT_TRUE(HttpGet(Port(), "/api/devices").Body.contains("[220.5,"));

    Server.SetBodyMaxAgeMs(0);
    EXPECT_TRUE(HttpGet(Port(), "/metrics").Body.contains(series + "199.5\n"));
    EXPECT_TRUE(HttpGet(Port(), "/api/devices").Body.contains("199.5"));
}

TEST_F(THttpServerTest, OnlyGetAnswersAndNothingChanges)
{
    const std::uint8_t stateBefore = UpsInfo[1].LinkState;
    // Every method but GET is answered 404, HEAD included, even with a body; neither the unit's
    // link state nor the command queue may change.
    for (const char *method : {"POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS"}) {
        RawHttpClient client;
        ASSERT_TRUE(client.Connect(Port()));
        client.Send(QByteArray(method) +
                    " /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nConnection: close\r\n\r\nEnab");
        const std::optional<RawHttpResponse> response = client.ReadResponse();
        ASSERT_TRUE(response) << method;
        EXPECT_EQ(response->Status, 404) << method;
    }
    EXPECT_EQ(UpsInfo[1].LinkState, stateBefore);
    EXPECT_FALSE(CmdQueue.AnyPending());
}

TEST_F(THttpServerTest, AKeptConnectionIsAnsweredRequestByRequest)
{
    RawHttpClient client;
    ASSERT_TRUE(client.Connect(Port()));
    // Four requests on one connection are answered in turn, the 404 among them, and the connection
    // stays open afterwards.
    for (const char *target : {"/api/devices", "/metrics", "/nothing", "/"}) {
        client.Send("GET " + QByteArray(target) + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const std::optional<RawHttpResponse> response = client.ReadResponse();
        ASSERT_TRUE(response) << target;
        EXPECT_EQ(response->Status, QByteArray(target) == "/nothing" ? 404 : 200) << target;
    }
    EXPECT_EQ(client.Socket().state(), QAbstractSocket::ConnectedState);
}

TEST_F(THttpServerTest, OversizedRequestsAreTurnedAwayAndClosed)
{
    const QByteArray longHeader = "X-Filler: " + QByteArray(20000, 'a') + "\r\n";
    // Three requests break a limit: a 20000-byte header line, a 20000-byte target, and a
    // 100000-byte body. Each gets 413 and then the connection closes.
    const QByteArray requests[] = {
        "GET /metrics HTTP/1.1\r\nHost: x\r\n" + longHeader + "\r\n",
        "GET /" + QByteArray(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + QByteArray(100000, 'b'),
    };
    for (const QByteArray &request : requests) {
        RawHttpClient client;
        ASSERT_TRUE(client.Connect(Port()));
        client.Send(request);
        const std::optional<RawHttpResponse> response = client.ReadResponse();
        ASSERT_TRUE(response) << request.left(40).constData();
        EXPECT_EQ(response->Status, 413);
        EXPECT_TRUE(client.WaitClosed());
    }
    // The guard lets go of every closed connection, and a new request is still served.
    EXPECT_TRUE(WaitUntil([this] { return Server.Guard().ConnectionCount() == 0; }));
    EXPECT_EQ(HttpGet(Port(), "/metrics").Status, 200); // the server carries on
}

TEST_F(THttpServerTest, AnUnreadableRequestOrAnUpgradeIsClosed)
{
    // Garbage gets no reply at all. An upgrade request is answered once with 404 and then closed;
    // it is never switched to another protocol.
    const struct {
        QByteArray Request;
        int Status; // 0: closed without a reply
    } cases[] = {
        {"GARBAGE\r\n\r\n", 0},
        {"GET /metrics HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
         404},
    };
    for (const auto &c : cases) {
        RawHttpClient client;
        ASSERT_TRUE(client.Connect(Port()));
        client.Send(c.Request);
        if (c.Status != 0) {
            const std::optional<RawHttpResponse> response = client.ReadResponse();
            ASSERT_TRUE(response) << c.Request.constData();
            EXPECT_EQ(response->Status, c.Status);
            // A 500 ms wait for a second reply must come back empty.
            EXPECT_FALSE(client.ReadResponse(500)) << "a second reply to " << c.Request.constData();
        }
        EXPECT_TRUE(client.WaitClosed()) << c.Request.constData();
    }
    EXPECT_TRUE(WaitUntil([this] { return Server.Guard().ConnectionCount() == 0; }));
    EXPECT_EQ(HttpGet(Port(), "/metrics").Status, 200);
}

TEST_F(THttpServerTest, ConnectionsBeyondTheCapAreRefusedUntilOneLeaves)
{
    THttpConnectionGuard::TLimits limits;
    // Two connections that send nothing fill the cap, and eviction is pushed out of reach so they
    // stay.
    limits.MaxConnections = 2;
    limits.EvictAfterMs = 600000; // the held ones are never too slow here
    Server.Guard().SetLimits(limits);
    std::vector<std::unique_ptr<RawHttpClient>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<RawHttpClient>());
        ASSERT_TRUE(held.back()->Connect(Port()));
    }
    // The client's connect can finish before the server has counted it, so the test waits for the
    // server's count.
    ASSERT_TRUE(WaitUntil([this] { return Server.Guard().ConnectionCount() == 2; }));

    RawHttpClient refused;
    ASSERT_TRUE(refused.Connect(Port()));
    const std::optional<RawHttpResponse> response = refused.ReadResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Status, 503);
    EXPECT_TRUE(refused.WaitClosed());

    // Once one held connection leaves, the count falls to 1 and a new request is served.
    held.front()->Socket().disconnectFromHost();
    ASSERT_TRUE(WaitUntil([this] { return Server.Guard().ConnectionCount() == 1; }));
    EXPECT_EQ(HttpGet(Port(), "/api/devices").Status, 200);
}

TEST_F(THttpServerTest, AnIdleOrHalfSentRequestIsClosedAtTheTimeOut)
{
    THttpConnectionGuard::TLimits limits;
    // A 300 ms idle limit closes both a silent connection and one whose headers never end with a
    // blank line.
    limits.IdleTimeoutMs = 300;
    Server.Guard().SetLimits(limits);
    RawHttpClient silent;
    RawHttpClient halfSent;
    ASSERT_TRUE(silent.Connect(Port()));
    ASSERT_TRUE(halfSent.Connect(Port()));
    halfSent.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n");
    EXPECT_TRUE(silent.WaitClosed());
    EXPECT_TRUE(halfSent.WaitClosed());
    EXPECT_TRUE(WaitUntil([this] { return Server.Guard().ConnectionCount() == 0; }));
}

TEST_F(THttpServerTest, AClientThatDoesNotReadItsRepliesIsDropped)
{
    THttpConnectionGuard::TLimits limits;
    limits.MaxPendingReplyBytes = 256 * 1024;
    Server.Guard().SetLimits(limits);
    RawHttpClient client;
    ASSERT_TRUE(client.Connect(Port()));
    // The client never reads, so replies pile up on the server side until more than 256 KiB waits
    // and the guard drops the connection.
    client.Socket().setReadBufferSize(1); // the client's side takes nothing in
    const QByteArray requests = QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n").repeated(20);
    // Bounded: the kernel buffers of both sides hold a few megabytes.
    bool dropped = false;
    for (int i = 0; i < 1000 && !dropped; ++i) {
        client.Send(requests);
        // A condition that never holds turns WaitUntil into a 2 ms pause between rounds.
        WaitUntil([] { return false; }, 2);
        dropped = Server.Guard().ConnectionCount() == 0;
    }
    EXPECT_TRUE(dropped);
}

// Clients that send a request a byte at a time: each byte resets the idle
// time, but not the request's deadline.
struct SlowClients {
    std::vector<std::unique_ptr<RawHttpClient>> Clients;
    QTimer Drip;
    // Sent counts ticks. Each tick sends the next byte of the request to every client still
    // connected, wrapping to the start after the last byte.
    int Sent = 0;

    SlowClients(quint16 port, int count, int intervalMs)
    {
        for (int i = 0; i < count; ++i) {
            Clients.push_back(std::make_unique<RawHttpClient>());
            Clients.back()->Connect(port);
        }
        const QByteArray request("GET /metrics HTTP/1.1\r\nHost: slow\r\nX-Filler: " + QByteArray(200, 'a') + "\r\n\r\n");
        // The request is 249 bytes: 23 for the request line, 12 for the Host line, 10 plus 200
        // plus 2 for the filler line, and 2 for the blank line. One byte a tick keeps a client
        // busy for 249 ticks.
        QObject::connect(&Drip, &QTimer::timeout, [this, request] {
            for (const auto &client : Clients)
                if (client->Socket().state() == QAbstractSocket::ConnectedState)
                    client->Send(request.mid(Sent % request.size(), 1));
            ++Sent;
        });
        Drip.start(intervalMs);
    }

    int Connected() const
    {
        return static_cast<int>(std::count_if(Clients.begin(), Clients.end(), [](const auto &client) {
            return client->Socket().state() == QAbstractSocket::ConnectedState;
        }));
    }
};

TEST_F(THttpServerTest, ARequestNotCompleteByItsDeadlineIsClosed)
{
    THttpConnectionGuard::TLimits limits;
    // At one byte every 50 ms the 249-byte request would take about 12.5 s. The 600 ms deadline
    // passes after about 12 bytes, so the answer is 408 and the connection closes.
    limits.RequestTimeoutMs = 600;
    Server.Guard().SetLimits(limits);
    SlowClients slow(Port(), 1, 50);
    const std::optional<RawHttpResponse> response = slow.Clients[0]->ReadResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Status, 408);
    EXPECT_TRUE(slow.Clients[0]->WaitClosed());
    // A request sent whole on a kept connection is answered, however long
    // the connection has been open.
    RawHttpClient kept;
    ASSERT_TRUE(kept.Connect(Port()));
    // Three pauses of 300 ms keep the connection open past the 600 ms deadline, yet each whole
    // request is answered 200.
    for (int i = 0; i < 3; ++i) {
        WaitUntil([] { return false; }, 300);
        kept.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
        const std::optional<RawHttpResponse> answer = kept.ReadResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, 200);
    }
}

TEST_F(THttpServerTest, FortySlowClientsDoNotLockAScrapeOut)
{
    // Well before their deadline: what lets the scrape in is the room the
    // slowest of them makes.
    THttpConnectionGuard::TLimits limits;
    // A ten-minute deadline means no slow client times out; forty of them send one byte a second.
    limits.RequestTimeoutMs = 600000;
    Server.Guard().SetLimits(limits);
    SlowClients slow(Port(), 40, 1000);
    // Every slot is taken and the slow ones have been at it for a while.
    ASSERT_TRUE(WaitUntil([&] { return slow.Sent >= 3; }, 20000));
    // Slow clients hold all slots but at most one.
    ASSERT_GE(slow.Connected(), Server.Guard().Limits().MaxConnections - 1);
    for (int i = 0; i < 3; ++i) {
        const RawHttpResponse scrape = HttpGet(Port(), "/metrics");
        EXPECT_EQ(scrape.Status, 200) << "scrape " << i;
        EXPECT_TRUE(scrape.Body.contains("orvan_port_open 1")) << "scrape " << i;
    }
    // Each of the three scrapes may cost one slow client its slot, so after them at most four
    // fewer than the cap are still connected.
    EXPECT_GE(slow.Connected(), Server.Guard().Limits().MaxConnections - 4);
}

TEST(TConnectionQuota, OneHostCannotTakeEverySlotAndTheLocalHostAlwaysHasRoom)
{
    using V = TConnectionQuota::TVerdict;
    // The steps bear out the three numbers: 10 slots in all, 3 per address, and 2 kept back for
    // the local host.
    TConnectionQuota quota({10, 3, 2});
    const QHostAddress a("10.1.2.3");
    const QHostAddress aMapped("::ffff:10.1.2.3");
    const QHostAddress local(QHostAddress::LocalHost);
    struct Step {
        QHostAddress peer;
        V verdict;
    };
    const Step steps[] = {
        {a, V::Admit}, {aMapped, V::Admit}, {a, V::Admit}, {aMapped, V::AddressFull},
        {QHostAddress("10.1.2.4"), V::Admit}, {QHostAddress("10.1.2.4"), V::Admit}, {QHostAddress("10.1.2.4"), V::Admit},
        {QHostAddress("fd00::5"), V::Admit}, {QHostAddress("fd00::5"), V::Admit},
        {QHostAddress("fd00::6"), V::RemoteFull}, // 8 of 10: the rest is the local host's
        {local, V::Admit}, {local, V::Admit}, {local, V::Full}, {QHostAddress::LocalHostIPv6, V::Full},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(quota.Check(step.peer), step.verdict) << step.peer.toString().toStdString() << " after " << quota.Count();
        // Check does not count anything; only Add takes a slot, and only after an Admit verdict.
        if (quota.Check(step.peer) == V::Admit)
            quota.Add(step.peer);
    }
    EXPECT_EQ(quota.CountOf(a), 3);
    // Removing through the mapped form lowers the count of the plain IPv4 address.
    quota.Remove(aMapped);
    EXPECT_EQ(quota.CountOf(a), 2);
    EXPECT_EQ(quota.Check(a), V::Admit);
}

} // namespace

namespace {

// What a live client has been sent so far, once `needle` has come (empty
// when it does not come in time).
QByteArray StreamUntil(RawHttpClient &client, QByteArray &seen, const QByteArray &needle)
{
    // Only bytes that arrive after this call are searched, so a needle sent earlier does not match
    // again.
    const qsizetype from = seen.size();
    WaitUntil([&] {
        seen += client.Socket().readAll();
        return seen.indexOf(needle, from) >= 0;
    });
    // The result is everything received since the call, reaching at least to the needle.
    return seen.indexOf(needle, from) >= 0 ? seen.mid(from) : QByteArray();
}

} // namespace

// A console is sent the whole bus once, then only the units that changed
// and each new event; the stream outlives the idle time-out of requests.
TEST_F(THttpServerTest, TheLiveStreamSendsASnapshotThenOnlyWhatChanged)
{
    // A second unit lets a change to unit 2 be told apart from unit 1 being sent again.
    AddDevice(2, QStringLiteral("UPS 2"));
    OnlineUnit(2);
    Server.SetBodyMaxAgeMs(0);
    RawHttpClient client;
    ASSERT_TRUE(client.Connect(Port()));
    client.Send("GET /api/live HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray seen;
    // The reply head and the snapshot up to the start of its units array.
    const QByteArray head = StreamUntil(client, seen, "\"units\":[");
    ASSERT_FALSE(head.isEmpty());
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(head.contains("Content-Type: text/event-stream")) << head.toStdString();
    // The snapshot event ends with the closing of its units array and a blank line.
    ASSERT_TRUE(WaitUntil([&] {
        seen += client.Socket().readAll();
        return seen.contains("]}\n\n");
    }));
    EXPECT_TRUE(seen.contains("event: snapshot\ndata: {\"bus\":"));
    EXPECT_TRUE(seen.contains("\"name\":\"UPS 1\"") && seen.contains("\"name\":\"UPS 2\""));
    // The stream counts as one live client, and that count appears in the metrics.
    EXPECT_EQ(Server.Live().ClientCount(), 1);
    EXPECT_TRUE(HttpGet(Port(), "/metrics").Body.contains("\norvan_http_live_clients 1\n"));

    // Only unit 2 changed, so the tick sends one unit event for it.
    UpsInfo[2].InputVolt[0] = 199.5;
    Server.Live().Tick();
    const QByteArray change = StreamUntil(client, seen, "199.5");
    ASSERT_FALSE(change.isEmpty());
    EXPECT_TRUE(change.startsWith("event: unit\ndata: {\"address\":2,")) << change.toStdString();
    EXPECT_FALSE(change.contains("\"address\":1,")) << "an unchanged unit is not sent again";

    // A state event for unit 2 goes out with the unit's name taken from the device list.
    TEventRec rec;
    rec.Time = 46000.5;
    rec.Addr = 2;
    rec.Kind = kEventKindState;
    rec.Code = 5;
    Server.NoteEvent(rec);
    const QByteArray event = StreamUntil(client, seen, "\"kind\":1");
    ASSERT_FALSE(event.isEmpty());
    EXPECT_TRUE(event.startsWith("event: event\ndata: {")) << event.toStdString();
    EXPECT_TRUE(event.contains("\"name\":\"UPS 2\"")) << event.toStdString();

    THttpConnectionGuard::TLimits limits;
    // An idle limit of 0 followed by a sweep would close any idle request connection, but the live
    // stream is kept.
    limits.IdleTimeoutMs = 0;
    Server.Guard().SetLimits(limits);
    Server.Guard().Sweep();
    EXPECT_EQ(client.Socket().state(), QAbstractSocket::ConnectedState);
    // Whatever a console sends on the stream is not taken as a request.
    client.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    // A unit change after the stray request still arrives, and nothing resembling an HTTP reply
    // was sent.
    UpsInfo[1].DcVolt = 401.25;
    Server.Live().Tick();
    const QByteArray after = StreamUntil(client, seen, "401.25");
    EXPECT_FALSE(after.contains("HTTP/1.1")) << after.toStdString();

    // Once the client leaves, the live count returns to 0 in the metrics too.
    client.Socket().disconnectFromHost();
    ASSERT_TRUE(WaitUntil([this] { return Server.Live().ClientCount() == 0; }));
    EXPECT_TRUE(HttpGet(Port(), "/metrics").Body.contains("\norvan_http_live_clients 0\n"));
}

// A console that stops reading is dropped once too much waits for it; the
// server never waits for it.
TEST_F(THttpServerTest, ALiveClientThatDoesNotReadIsDropped)
{
    // Units 3 to 252 fill the bus alongside unit 1, so a tick that sends every unit is large.
    for (int addr = 3; addr <= 252; ++addr) {
        AddDevice(static_cast<std::uint8_t>(addr), QStringLiteral("UPS %1").arg(addr));
        OnlineUnit(static_cast<std::uint8_t>(addr));
    }
    // At most 256 KiB may wait for a live client.
    Server.Live().SetMaxPendingBytes(256 * 1024);
    RawHttpClient client;
    ASSERT_TRUE(client.Connect(Port()));
    client.Socket().setReadBufferSize(1); // the client's side takes nothing in
    client.Send("GET /api/live HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(WaitUntil([this] { return Server.Live().ClientCount() == 1; }));
    // Bounded: every tick sends every unit; the kernel buffers of both sides
    // hold a few megabytes.
    for (int i = 0; i < 500 && Server.Live().ClientCount() == 1; ++i) {
        // Changing TxCnt on every unit each round makes all 252 count as changed, so every tick
        // sends all of them.
        for (int addr = 1; addr <= 252; ++addr)
            UpsInfo[addr].TxCnt = i;
        Server.Live().Tick();
        WaitUntil([] { return false; }, 2);
    }
    // The client is dropped and counted once, and its address is logged. The server still serves
    // other requests.
    EXPECT_EQ(Server.Live().ClientCount(), 0);
    EXPECT_EQ(Server.Live().DroppedTotal(), 1u);
    EXPECT_TRUE(Logged.join('\n').contains(QLatin1String("live client 127.0.0.1 dropped"))) << Logged.join('\n').toStdString();
    EXPECT_EQ(HttpGet(Port(), "/api/devices").Status, 200);
}

// Frames go only to the clients that asked for them.
TEST_F(THttpServerTest, FramesGoOnlyToLiveClientsThatAskedForThem)
{
    // Both clients open the live stream, but only one asks for frames.
    RawHttpClient plain;
    RawHttpClient tracing;
    ASSERT_TRUE(plain.Connect(Port()));
    ASSERT_TRUE(tracing.Connect(Port()));
    plain.Send("GET /api/live HTTP/1.1\r\nHost: x\r\n\r\n");
    tracing.Send("GET /api/live?frames=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(WaitUntil([this] { return Server.Live().ClientCount() == 2; }));
    QByteArray plainSeen;
    QByteArray tracingSeen;
    // Each client has its whole snapshot before any frame is noted.
    ASSERT_FALSE(StreamUntil(plain, plainSeen, "]}\n\n").isEmpty());
    ASSERT_FALSE(StreamUntil(tracing, tracingSeen, "]}\n\n").isEmpty());

    // true marks a frame as sent and false as received; each goes out as lowercase hex bytes
    // separated by spaces.
    Server.NoteFrame(true, QByteArray::fromHex("0103753000 0e"));
    Server.NoteFrame(false, QByteArray::fromHex("01830259c1"));
    const QByteArray frames = StreamUntil(tracing, tracingSeen, "\"hex\":\"01 83 02 59 c1\"");
    ASSERT_FALSE(frames.isEmpty()) << tracingSeen.toStdString();
    EXPECT_TRUE(frames.contains("event: frame\ndata: {\"dir\":\"tx\",\"hex\":\"01 03 75 30 00 0e\""))
        << frames.toStdString();
    EXPECT_TRUE(frames.contains("{\"dir\":\"rx\",\"hex\":\"01 83 02 59 c1\""));

    // The plain client still gets unit changes, but never a frame event.
    UpsInfo[1].DcVolt = 399.75;
    Server.Live().Tick();
    const QByteArray plainAfter = StreamUntil(plain, plainSeen, "399.75");
    ASSERT_FALSE(plainAfter.isEmpty());
    EXPECT_FALSE(plainSeen.contains("event: frame"));
}
