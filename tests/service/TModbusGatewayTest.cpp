// The Modbus TCP gateway on real loopback sockets: requests answered in
// order, and clients that misbehave (a header that is no Modbus header, a
// length field that lies, binary noise, a request that never ends, never
// reading, too many of them) dropped or refused while the others are served.
// Every wait is bounded.
#include "service/TModbusGateway.h"

#include "app/TMonitorState.h"
#include "model/TDeviceNode.h"
#include "support/EventWait.h"
#include "support/LoopbackPort.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Holds the monitor state the gateway reads, the counters it updates and every line it logs;
// Gateway exists only after Start, so each test calls Start before Connect or Port.
class ModbusGatewayOnLoopback : public ::testing::Test
{
protected:
    TMonitorState State;
    TModbusGatewayCounters Counters;
    QStringList Logged;
    std::unique_ptr<TModbusGateway> Gateway;

    void Start(const TModbusGateway::TLimits &limits = {})
    {
        State.DeviceList.AddDevice(TDeviceNode::Make(17, QStringLiteral("UPS-17")));
        TUpsInfo &rec = State.UpsInfo[17];
        rec.LinkState = kLinkOnline;
        // Register 30081 + k holds 0xA000 + k, so 30091 holds 0xA00A: exactly the eleven words
        // kStateReply carries for unit 17, which is listed and online.
        for (std::uint32_t reg = 30081; reg <= 30091; ++reg)
            rec.Raw.Set(reg, static_cast<std::uint16_t>(0xA000 + reg - 30081));
        Gateway = std::make_unique<TModbusGateway>(
            TModbusGatewayData{State.DeviceList, State.UpsInfo, [] { return true; }}, Counters,
            [this](const QString &line) { Logged << line; });
        // The limits are set before Listen, so every accepted client is already held to them.
        Gateway->SetLimits(limits);
        QStringList problems;
        // Port 0 lets the system choose a free port; Port() reads back the one actually bound.
        ASSERT_TRUE(Gateway->Listen({TListenAddress{QHostAddress::LocalHost, 0}}, &problems))
            << problems.join(' ').toStdString();
    }

    quint16 Port() const { return Gateway->Bound().first().Port; }

    std::unique_ptr<QTcpSocket> Connect()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, Port());
        // EXPECT rather than ASSERT: a failed connect is reported and the unconnected socket is
        // still returned, so the test goes on.
        EXPECT_TRUE(WaitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
        return socket;
    }

    // Reads `size` bytes, or what came before the time-out or the close.
    static QByteArray Read(QTcpSocket &socket, qint64 size)
    {
        WaitUntil([&] { return socket.bytesAvailable() >= size || socket.state() != QAbstractSocket::ConnectedState; });
        return socket.read(size);
    }

    static bool WaitForClose(QTcpSocket &socket)
    {
        return WaitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000);
    }
};

QByteArray Hex(const char *text)
{
    // fromHex skips the spaces, so frames can be written grouped by field.
    return QByteArray::fromHex(text);
}

// Unit 17, function 4, 30081 (address 0x7580), 11 registers, and its reply.
const char kStateRead[] = "0001 0000 0006 11 04 7580 000B";
// Length 0x0019 is 25 bytes: unit, function and byte count, then 0x16 = 22 data bytes for the 11
// registers.
const char kStateReply[] = "0001 0000 0019 11 04 16 A000 A001 A002 A003 A004 A005 A006 A007 A008 A009 A00A";

} // namespace

TEST_F(ModbusGatewayOnLoopback, PipelinedRequestsAreAnsweredInOrderWithTheirTransactionIds)
{
    Start();
    auto client = Connect();
    // Three requests in one write, the last split across two.
    const QByteArray requests = Hex(kStateRead) + Hex("0002 0000 0006 11 06 9C55 000A") + Hex("0003 0000 0006 05 04 7530 0001");
    // The last three bytes of the third request are held back, so its reply cannot come until they
    // are written below.
    client->write(requests.left(requests.size() - 3));
    client->flush();
    EXPECT_EQ(Read(*client, Hex(kStateReply).size()).toHex(), Hex(kStateReply).toHex());
    // Nine bytes: the seven-byte MBAP header, the function with its high bit set (0x06 becomes
    // 0x86) and exception code 01; Refused counts each exception code apart.
    EXPECT_EQ(Read(*client, 9).toHex(), Hex("0002 0000 0003 11 86 01").toHex()) << "a write is refused";
    client->write(requests.right(3));
    // 0x0A is the Modbus exception "gateway path unavailable", given here for a unit the device
    // list does not hold.
    EXPECT_EQ(Read(*client, 9).toHex(), Hex("0003 0000 0003 05 84 0A").toHex()) << "unit 5 is not listed";
    EXPECT_EQ(Counters.Served, 1u);
    EXPECT_EQ(Counters.Refused[1], 1u);
    EXPECT_EQ(Counters.Refused[0x0A], 1u);
    EXPECT_TRUE(Logged.contains(QStringLiteral("Modbus gateway: client 127.0.0.1 connected"))) << Logged.join('\n').toStdString();

    // A function libmodbus does not know, with data behind it, is refused and the stream goes on.
    client->write(Hex("0004 0000 0005 11 2B 0E 01 00") + Hex(kStateRead));
    EXPECT_EQ(Read(*client, 9).toHex(), Hex("0004 0000 0003 11 AB 01").toHex());
    EXPECT_EQ(Read(*client, Hex(kStateReply).size()).toHex(), Hex(kStateReply).toHex());
}

TEST_F(ModbusGatewayOnLoopback, BrokenStreamsDropTheirClientOnly)
{
    Start();
    // 0x0100 is 256, more than one Modbus TCP frame can carry after its header; in the two
    // mismatch cases the length says 8 or 4, while a read request's unit and PDU take 6 bytes.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"protocol identifier 1", Hex("0001 0001 0006 11 04 7580 000B")},
        {"length 0", Hex("0001 0000 0000 11 04 7580 000B")},
        {"length beyond an ADU", Hex("0001 0000 0100") + QByteArray(300, '\x11')},
        {"length two bytes longer than the request", Hex("0001 0000 0008 11 04 7580 000B 0000")},
        {"length two bytes shorter than the request", Hex("0001 0000 0004 11 04 7580 000B")},
        {"function code 0", Hex("0001 0000 0002 11 00")},
        {"binary noise", QByteArray::fromHex("7f454c46020101000000000000000000") + QByteArray(64, '\xA5')},
    };
    // The good client stays connected through every case, so each drop must touch only the
    // misbehaving socket.
    auto good = Connect();
    for (const auto &c : cases) {
        auto bad = Connect();
        bad->write(c.bytes);
        EXPECT_TRUE(WaitForClose(*bad)) << c.name;
        good->write(Hex(kStateRead));
        EXPECT_EQ(Read(*good, Hex(kStateReply).size()).toHex(), Hex(kStateReply).toHex()) << c.name;
    }
    EXPECT_EQ(Counters.ClientsDropped, std::size(cases));
    EXPECT_EQ(Gateway->ClientCount(), 1);
}

TEST_F(ModbusGatewayOnLoopback, ARequestNotWholeInTimeAndSilenceDropTheClient)
{
    TModbusGateway::TLimits limits;
    // A 300 ms deadline for a request to arrive whole and a 2 s idle timeout both fall well inside
    // WaitForClose's 10 s bound.
    limits.RequestDeadlineMs = 300;
    limits.IdleTimeoutMs = 2000;
    Start(limits);
    auto slow = Connect();
    auto silent = Connect();
    // A whole header, and the request it announces never completed.
    slow->write(Hex("0001 0000 0006 11"));
    EXPECT_TRUE(WaitForClose(*slow));
    EXPECT_TRUE(WaitForClose(*silent));
    // One deadline line, from the slow client; the silent one is dropped for idling.
    EXPECT_TRUE(Logged.filter(QStringLiteral("not whole within")).size() == 1) << Logged.join('\n').toStdString();
    EXPECT_TRUE(Logged.filter(QStringLiteral("no request for")).size() >= 1) << Logged.join('\n').toStdString();
}

TEST_F(ModbusGatewayOnLoopback, ThreeHundredConnectionsGetTheClientLimitAndTheRestAreRefused)
{
    Start();
    // One after the other, each kept open, so the listen backlog does not
    // hold them back.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (std::uint64_t i = 1; i <= 300; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, Port());
        // Each connect waits until the gateway has counted it, accepted or refused, before the
        // next one starts, so the counts after the loop are exact.
        ASSERT_TRUE(WaitUntil([&] { return Counters.ConnectionsAccepted + Counters.ConnectionsRefused == i; }))
            << Counters.ConnectionsAccepted << " " << Counters.ConnectionsRefused;
    }
    EXPECT_EQ(Counters.ConnectionsAccepted, 32u);
    EXPECT_EQ(Gateway->ClientCount(), 32);
    EXPECT_EQ(Logged.filter(QStringLiteral("refusing more")).size(), 1) << "the cap is reported once";
    // Every refused connection is closed; the accepted ones are served.
    const auto closed = [&] {
        return std::count_if(sockets.begin(), sockets.end(),
                             [](const auto &socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    };
    // 300 − 32 = 268 refused sockets must all see the close.
    EXPECT_TRUE(WaitUntil([&] { return closed() == 268; }, 10000)) << closed();
    int served = 0;
    for (auto &socket : sockets) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            continue;
        socket->write(Hex(kStateRead));
        served += Read(*socket, Hex(kStateReply).size()) == Hex(kStateReply);
    }
    EXPECT_EQ(served, 32);
    sockets.clear();
    // Dropping every socket must free all 32 places, so a new client is served again.
    EXPECT_TRUE(WaitUntil([&] { return Gateway->ClientCount() == 0; }, 10000));
    auto next = Connect();
    next->write(Hex(kStateRead));
    EXPECT_EQ(Read(*next, Hex(kStateReply).size()).toHex(), Hex(kStateReply).toHex());
}

TEST_F(ModbusGatewayOnLoopback, AClientThatNeverReadsIsDropped)
{
    Start();
    // The descriptor is written to but never read, so the gateway's replies fill the socket
    // buffers.
    const int fd = ConnectNeverReading(Port());
    ASSERT_GE(fd, 0);

    const QByteArray request = Hex(kStateRead);
    bool dropped = false;
    // Each round sends one request or meets EAGAIN once the buffers are full, then lets the
    // gateway's event loop run; any other send error counts as the drop, and 400000 rounds bound
    // the loop.
    for (int sent = 0; sent < 400000 && !dropped;) {
        // MSG_NOSIGNAL keeps a send on a closed connection from raising SIGPIPE and ending the
        // test process.
        const ssize_t n = ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
        if (n > 0)
            ++sent;
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            dropped = true;
        QCoreApplication::processEvents();
        // A client count of 0 after at least one request went out also counts as the drop.
        dropped = dropped || (sent > 0 && Gateway->ClientCount() == 0);
    }
    ::close(fd);
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(Logged.filter(QStringLiteral("does not read its replies")).size() == 1) << Logged.join('\n').toStdString();
}
