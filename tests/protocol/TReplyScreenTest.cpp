#include "protocol/TReplyScreen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using V = TReplyScreen::TVerdict;

struct Screened {
    V verdict;
    QByteArray left; // what the decoder gets
};

Screened Screen(TReplyScreen &screen, const QByteArray &block, qint64 startedMs)
{
    std::vector<std::uint8_t> buffer(block.begin(), block.end());
    int length = static_cast<int>(buffer.size());
    const V verdict = screen.Screen(buffer.data(), length, startedMs);
    return {verdict, QByteArray(reinterpret_cast<const char *>(buffer.data()), length)};
}

const QByteArray kRequest = QByteArray::fromHex("010475300000e6fa");
const QByteArray kReply = QByteArray::fromHex("01040200dcb9ad");

TEST(TReplyScreenTest, ABlockIsForTheDecoderOnlyWhenItCanAnswerTheRequestSent)
{
    const struct {
        const char *what;
        QByteArray block;
        qint64 startedMs;
        V verdict;
        QByteArray left;
    } cases[] = {
        {"the reply", kReply, 1000, V::Decode, kReply},
        {"begun before the request went out", kReply, 999, V::Stray, kReply},
        {"the echo, then the reply", kRequest + kReply, 1000, V::Decode, kReply},
        {"half the echo", kRequest.left(4), 1000, V::Decode, kRequest.left(4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TReplyScreen screen;
        screen.RequestBuilt();
        screen.Sent(kRequest, 1000);
        const Screened got = Screen(screen, c.block, c.startedMs);
        EXPECT_EQ(got.verdict, c.verdict);
        EXPECT_EQ(got.left.toHex(), c.left.toHex());
        EXPECT_EQ(screen.EchoDropped(), c.block.startsWith(kRequest) && c.block != kRequest);
    }
}

TEST(TReplyScreenTest, ABareCopyIsLeftToTheDecoderUntilTheLineIsKnownToEcho)
{
    TReplyScreen screen;
    screen.RequestBuilt();
    screen.Sent(kRequest, 1000);
    // A unit's reply may repeat its request (a single-register write): the
    // decoder decides, and its refusal shows that the line echoes.
    Screened got = Screen(screen, kRequest, 1000);
    ASSERT_EQ(got.verdict, V::Decode);
    EXPECT_TRUE(screen.RejectedBlockWasEcho(got.left));

    screen.RequestBuilt();
    screen.Sent(kRequest, 2000);
    EXPECT_EQ(Screen(screen, kRequest, 2000).verdict, V::EchoOnly);
    // One copy per transmission: the next block is no echo of it.
    EXPECT_EQ(Screen(screen, kRequest, 2001).verdict, V::Decode);

    // Another adapter may not echo.
    screen.NewLine();
    screen.RequestBuilt();
    screen.Sent(kRequest, 3000);
    EXPECT_EQ(Screen(screen, kRequest, 3000).verdict, V::Decode);
}

TEST(TReplyScreenTest, AfterTheAnswerNothingAnswersUntilTheNextRequestGoesOut)
{
    TReplyScreen screen;
    screen.RequestBuilt();
    screen.Sent(kRequest, 1000);
    screen.Answered();
    EXPECT_EQ(Screen(screen, kReply, 1500).verdict, V::Stray) << "a second reply answers nothing";
    // Stamps stay with the first transmission of a request: a resend does
    // not make an older block its reply.
    screen.RequestBuilt();
    screen.Sent(kRequest, 5000);
    screen.Sent(kRequest, 6000);
    EXPECT_EQ(Screen(screen, kReply, 4999).verdict, V::Stray);
    EXPECT_EQ(Screen(screen, kReply, 5500).verdict, V::Decode);
}

} // namespace
