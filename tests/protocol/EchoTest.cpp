// Adapters that hand the request back ahead of the reply: the copy is
// dropped before the reply rules run, never taken for a reply itself, and
// a unit behind such an adapter answers with the default settings.
#include "protocol/EchoRule.h"

#include "model/TUpsInfo.h"
#include "protocol/TPollProtocol.h"
#include "support/EchoRelay.h"
#include "support/EngineOnSim.h"
#include "support/EventWait.h"
#include "support/UpsSimProcess.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A Modbus read request and the reply of a unit, and a single-register write,
// whose reply repeats the request byte for byte.
const QByteArray kRead = Hex("0104753000 0a0000");
const QByteArray kReadReply = Hex("010414000000000000000000000000000000000000000000aaaa");
const QByteArray kWrite = Hex("01069c4000 01e64e");

TEST(EchoRule, TheCopyOfTheRequestIsDroppedOnceAndNeverTakenForAReply)
{
    struct Row {
        const char *what;
        QByteArray request;
        QByteArray block;
        bool lineEchoes;
        int echo;
    };
    const Row rows[] = {
        {"no echo, a reply", kRead, kReadReply, false, 0},
        {"echo and reply", kRead, kRead + kReadReply, false, int(kRead.size())},
        {"echo, garbage, reply", kRead, kRead + Hex("ff00") + kReadReply, true, int(kRead.size())},
        {"echo alone on a line known to echo", kRead, kRead, true, int(kRead.size())},
        {"the request alone on a line not known to echo: left to the decoder", kWrite, kWrite, false, 0},
        {"a write echoed alone is no acknowledgement", kWrite, kWrite, true, int(kWrite.size())},
        {"echo and a reply that repeats the request", kWrite, kWrite + kWrite, true, int(kWrite.size())},
        {"a partial copy is no echo", kRead, kRead.left(3), true, 0},
        {"a copy with a changed byte is no echo", kRead, Hex("0104753100 0a0000") + kReadReply, true, 0},
        {"nothing sent", QByteArray(), kReadReply, true, 0},
        {"ASCII echo and reply", QByteArray("~20014A42E00200FD9B\r"),
         QByteArray("~20014A42E00200FD9B\r~200140000000FDB4\r"), false, 20},
    };
    for (const Row &row : rows)
        EXPECT_EQ(EchoLength(row.request, row.block, row.lineEchoes), row.echo) << row.what;
}

TEST(EchoRule, TheFrameEndOfTheBusPaceLooksPastTheCopy)
{
    // The protocol's own rule, standing in: a frame is complete at 5 bytes
    // when it begins with 0xAA, needs more bytes before, and is none otherwise.
    const auto frameEnd = [](QByteArrayView block) {
        if (block.isEmpty())
            return TPollProtocol::kFrameIncomplete;
        if (static_cast<quint8>(block[0]) != 0xAA)
            return TPollProtocol::kNotAFrame;
        return block.size() >= 5 ? 5 : TPollProtocol::kFrameIncomplete;
    };
    const QByteArray request = Hex("0104");
    const QByteArray reply = Hex("aa01020304");
    struct Row {
        const char *what;
        QByteArray block;
        int end;
    };
    const Row rows[] = {
        {"part of the copy", Hex("01"), TPollProtocol::kFrameIncomplete},
        {"the whole copy, nothing after it yet", request, TPollProtocol::kFrameIncomplete},
        {"the copy and part of the reply", request + reply.left(3), TPollProtocol::kFrameIncomplete},
        {"the copy and the reply", request + reply + Hex("aa"), 2 + 5},
        {"the copy and no frame", request + Hex("ff"), TPollProtocol::kNotAFrame},
        {"no copy, a reply", reply, 5},
    };
    for (const Row &row : rows)
        EXPECT_EQ(FrameEndAfterEcho(request, row.block, frameEnd), row.end) << row.what;
}

struct EchoCase {
    const char *Protocol; // as upssim names it
    int ProtocolSetting;
    int PollMode;
};

void PrintTo(const EchoCase &c, std::ostream *out)
{
    *out << c.Protocol << "/pace" << c.PollMode;
}

class EchoingAdapterTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoingAdapterTest, EveryUnitAnswersWithTheDefaultSettings)
{
    const EchoCase &c = GetParam();
    UpsSimProcess sim;
    ASSERT_TRUE(sim.Start({"--steady", "--protocol", c.Protocol, "--units", "1-3"})) << sim.ErrorText().toStdString();
    EchoRelay adapter(sim.PortPath());
    EngineOnSim bus(adapter.PortPath(), c.ProtocolSetting);
    bus.Settings.PortInfo.ReadIntervalTimeout = TPortInfo{}.ReadIntervalTimeout;
    bus.Settings.PortInfo.PollMode = static_cast<quint8>(c.PollMode);
    bus.Settings.RecInterval = 0;
    bus.AddDevices({1, 2, 3});
    bus.Poll.Start();
    ASSERT_TRUE(bus.Poll.PortOpened());

    const int units[] = {1, 2, 3};
    const auto answered = [&] {
        return std::all_of(std::begin(units), std::end(units), [&](int addr) {
            return bus.UpsInfo[addr].LinkState == kLinkOnline && bus.UpsInfo[addr].OkCnt >= 3;
        });
    };
    // At the fixed pace a request goes out every 1.3 s: wait for as long as
    // valid replies keep coming.
    ASSERT_TRUE(WaitWhileProgressing(answered, [&] {
        return static_cast<long long>(std::min<std::uint64_t>(bus.Debug.RepliesValidTotal, 100));
    }))
        << "valid " << bus.Debug.RepliesValidTotal << ", invalid " << bus.Debug.RepliesInvalidTotal << ", echoed "
        << bus.Debug.EchoedTotal;
    bus.Poll.Shutdown();
    EXPECT_GE(bus.Debug.EchoedTotal, bus.Debug.RepliesValidTotal);
    EXPECT_EQ(bus.Debug.RepliesInvalidTotal, 0u);
}

INSTANTIATE_TEST_SUITE_P(AllProtocolsAndPaces, EchoingAdapterTest,
                         ::testing::Values(EchoCase{"modbus", 2, 0}, EchoCase{"modbus", 2, 1},
                                           EchoCase{"ydt", 0, 0}, EchoCase{"ydt", 0, 1},
                                           EchoCase{"rorizu", 1, 0}, EchoCase{"rorizu", 1, 1}));

} // namespace
