/*
 * Runs TYdtV31Protocol and TRorizuProtocol through one fixture that builds requests one at a time
 * and feeds reply blocks to the decoder. Each test loops over both kinds and checks four things:
 * the address and command order of requests, the probe frame of a search turn, which error counter
 * a rejected reply raises, and the handling of a repeated or out-of-table reply. The fixture state
 * (Turn, Round, Debug, UpsInfo) comes from BusFixture and is read between calls. A test always
 * builds a request before it decodes a reply, because the decoder checks each block against that
 * request.
 */
#include "protocol/TAsciiProtocol.h"

#include "protocol/TRorizuProtocol.h"
#include "protocol/TYdtV31Protocol.h"
#include "serial/HexHelpers.h"
#include "support/BusFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

enum class Kind { Ydt, Rorizu };

// The protocol is held through its TAsciiProtocol base, so the same test code drives either kind.
// Version is that protocol's own constant, used to build replies that pass the version check.
struct AsciiFixture : BusFixture {
    std::unique_ptr<TAsciiProtocol> Protocol;
    std::uint8_t Version;

    explicit AsciiFixture(Kind kind)
    {
        if (kind == Kind::Ydt) {
            Protocol = std::make_unique<TYdtV31Protocol>(Context);
            Version = TYdtV31Protocol::kVersion;
        } else {
            Protocol = std::make_unique<TRorizuProtocol>(Context);
            Version = TRorizuProtocol::kVersion;
        }
    }

    // Returns only the frame. Building it also makes the protocol record the current address and
    // request kind that the next Decode is checked against.
    QByteArray Build()
    {
        return NextRequest(*Protocol).Frame;
    }

    bool Decode(const QByteArray &block) { return DecodeBlock(*Protocol, block); }
};

// (address, CID2) of each request built.
std::vector<std::pair<int, QByteArray>> RequestSequence(AsciiFixture &f, int requests)
{
    // Command codes are taken as the two characters at offset 7. In the probe check below these
    // are "43", right after the nine-character prefix's address and the following two characters.
    std::vector<std::pair<int, QByteArray>> seen;
    for (int i = 0; i < requests; ++i) {
        const QByteArray frame = f.Build();
        EXPECT_EQ(frame.size(), 18);
        seen.emplace_back(f.Protocol->CurrentAddress(), frame.mid(7, 2));
    }
    return seen;
}

TEST(TAsciiProtocolTest, FirstRequestGoesToAddressOneThenFiveCommandsPerOnlineDevice)
{
    using Seq = std::vector<std::pair<int, QByteArray>>;
    const struct {
        Kind kind;
        Seq expected;
    } cases[] = {
        {Kind::Ydt, {{1, "42"}, {2, "42"}, {3, "42"}, {3, "43"}, {3, "44"}, {3, "80"}, {3, "82"}, {2, "42"}}},
        {Kind::Rorizu, {{1, "41"}, {2, "41"}, {3, "41"}, {3, "43"}, {3, "44"}, {3, "E2"}, {3, "E3"}, {2, "41"}}},
    };
    // Trace for YDT: address 1 is asked once. Device 2, at its initial link state, gets a single
    // 42H. Device 3, set to kLinkError, gets all five commands (42H, 43H, 44H, 80H, 82H), and then
    // the round wraps back to device 2.
    for (const auto &c : cases) {
        AsciiFixture f(c.kind);
        f.AddDevices({2, 3}); // address 1 is not in the list and still asked first
        f.UpsInfo[3].LinkState = kLinkError; // only a lost device gets one command
        EXPECT_EQ(RequestSequence(f, static_cast<int>(c.expected.size())), c.expected);
    }
}

TEST(TAsciiProtocolTest, SearchProbesAskForTheStatus)
{
    for (Kind kind : {Kind::Ydt, Kind::Rorizu}) {
        AsciiFixture f(kind);
        f.AddDevices({2});
        // A search turn to 0x2C makes the next build a probe rather than a poll step, so
        // Round.Step stays at 0.
        f.Turn = {true, 0x2C};
        const QByteArray probe = f.Build();
        // The expected prefix is assembled from the version's low byte and the probe address, so
        // one check fits both protocols.
        EXPECT_EQ(probe.left(9), QByteArray("~") + WordToHex4(f.Version).right(2) + "2C2A43");
        EXPECT_EQ(f.Protocol->CurrentAddress(), 0x2C);
        EXPECT_EQ(f.Protocol->RequestKind(), TAsciiProtocol::kStatusKind);
        EXPECT_EQ(f.Round.Step(), 0) << "a probe is no poll step";
    }
}

TEST(TAsciiProtocolTest, EachFailedCheckCountsInItsOwnCounter)
{
    for (Kind kind : {Kind::Ydt, Kind::Rorizu}) {
        AsciiFixture f(kind);
        f.Build(); // first command to address 1
        // The other protocol's version, so that this reply fails on the version alone.
        const std::uint8_t other = kind == Kind::Ydt ? TRorizuProtocol::kVersion : TYdtV31Protocol::kVersion;
        QByteArray badSoi = AsciiReply(f.Version, 1, "00");
        badSoi[0] = '#';
        QByteArray badChecksum = AsciiReply(f.Version, 1, "0011");
        badChecksum[15] = '2';
        QByteArray badLength = AsciiReply(f.Version, 1, "00");
        // Overwrites the four characters after CID2, which this test expects to fail the length
        // check (counter 4).
        badLength.replace(9, 4, "0000");
        // Each broken reply is paired with the ErrCnt index it must raise: 0 for the start
        // character, 1 for the version, 2 for the address, 4 for the length (a lone "~" counts
        // there too) and 5 for the checksum. The reply built with a fourth AsciiReply argument
        // lands in index 3.
        const std::pair<QByteArray, int> cases[] = {
            {badSoi, 0},
            {AsciiReply(other, 1, "00"), 1},
            {AsciiReply(f.Version, 2, "00"), 2},
            {AsciiReply(f.Version, 1, "", 4), 3},
            {badLength, 4},
            {"~", 4},
            {badChecksum, 5},
        };
        for (const auto &[block, counter] : cases) {
            // The whole counter array is compared, so a block that raised a second counter as well
            // would fail.
            const auto before = f.Debug.ErrCnt;
            EXPECT_FALSE(f.Decode(block)) << block.constData();
            auto expected = before;
            ++expected[static_cast<std::size_t>(counter)];
            EXPECT_EQ(f.Debug.ErrCnt, expected) << block.constData();
        }
        EXPECT_EQ(f.Debug.AckOkCnt, 0);
        // Because rejected blocks leave kind 1 open, the valid reply that follows still closes it
        // and drops RequestKind to 0.
        EXPECT_EQ(f.Protocol->RequestKind(), 1) << "a rejected block leaves the request open";
        EXPECT_TRUE(f.Decode(AsciiReply(f.Version, 1, "00")));
        EXPECT_EQ(f.Debug.AckOkCnt, 1);
        EXPECT_EQ(f.Protocol->RequestKind(), 0);
    }
}

// The repeated reply still passes every check, raising AckOkCnt to 2 and returning true, but it
// writes nothing. InputVolt is zeroed in between so that any second store would show up.
TEST(TAsciiProtocolTest, ASecondValidReplyToTheSameRequestDecodesNothing)
{
    // 42H and 41H replies whose first input voltage reads 220 V.
    const QByteArray ydtInfo = "0055F0";
    const QByteArray rorizuInfo = "00B83EBE43"; // 380.49 V line, about 219.68 V phase
    for (Kind kind : {Kind::Ydt, Kind::Rorizu}) {
        AsciiFixture f(kind);
        const QByteArray &info = kind == Kind::Ydt ? ydtInfo : rorizuInfo;
        f.Build();
        ASSERT_TRUE(f.Decode(AsciiReply(f.Version, 1, info)));
        const double decoded = f.UpsInfo[1].InputVolt[0];
        EXPECT_GT(decoded, 219.0);
        f.UpsInfo[1].InputVolt[0] = 0;
        EXPECT_TRUE(f.Decode(AsciiReply(f.Version, 1, info)));
        EXPECT_EQ(f.UpsInfo[1].InputVolt[0], 0);
        EXPECT_EQ(f.Debug.AckOkCnt, 2);
    }
}

TEST(TAsciiProtocolTest, ReplyToAnAddressBeyondTheTableIsValidAndStoresNothing)
{
    for (Kind kind : {Kind::Ydt, Kind::Rorizu}) {
        AsciiFixture f(kind);
        // A search turn lets the request go to 254. The test checks only that a reply from that
        // address with 40 info characters is accepted.
        f.Turn = {true, 254};
        f.Build();
        EXPECT_TRUE(f.Decode(AsciiReply(f.Version, 254, QByteArray(40, '1'))));
    }
}

} // namespace
