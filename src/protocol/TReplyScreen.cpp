#include "protocol/TReplyScreen.h"

#include "protocol/EchoRule.h"

#include <cstring>
#include <utility>

void TReplyScreen::Sent(const QByteArray &frame, qint64 nowMs)
{
    // Stamped before it leaves, so that no byte of its reply is older.
    if (FRequestSentMs == kNotSent)
        FRequestSentMs = nowMs;
    FEchoOf = frame;
}

TReplyScreen::TVerdict TReplyScreen::Screen(std::uint8_t *buffer, int &length, qint64 startedMs)
{
    FEchoDropped = false;
    FScreenedEchoOf.clear();
    // A reply cannot begin before its request was sent.
    if (startedMs < FRequestSentMs)
        return TVerdict::Stray;
    // One copy per transmission: a reply that repeats the request comes after it.
    FScreenedEchoOf = std::exchange(FEchoOf, QByteArray());
    const int echo = EchoLength(FScreenedEchoOf, QByteArrayView(buffer, length), FLineEchoes);
    if (echo == 0)
        return TVerdict::Decode;
    FLineEchoes = true;
    FEchoDropped = true;
    length -= echo;
    std::memmove(buffer, buffer + echo, static_cast<std::size_t>(length));
    return length == 0 ? TVerdict::EchoOnly : TVerdict::Decode;
}

bool TReplyScreen::RejectedBlockWasEcho(QByteArrayView block)
{
    if (FScreenedEchoOf.isEmpty() || block != QByteArrayView(FScreenedEchoOf))
        return false;
    FLineEchoes = true;
    return true;
}

int TReplyScreen::FrameEnd(QByteArrayView block, const std::function<int(QByteArrayView)> &frameLength) const
{
    return FrameEndAfterEcho(FEchoOf, block, frameLength);
}
