#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <limits>

// Which received blocks may be the reply to the request on the line. On a
// shared line a block can be the late reply to an earlier request, or the
// request itself handed back by an adapter that hears its own transmission;
// decoded as the answer to the request in flight, its values would land in
// the wrong fields. The screen keeps when the request went out and the
// frame last sent, and looks at each block before the protocol does.
class TReplyScreen {
public:
    enum class TVerdict {
        Stray,    // began before the request was sent: another request's reply
        EchoOnly, // nothing but the copy of the request
        Decode,   // for the protocol to decode (a leading echo dropped)
    };

    // Another line: whether it echoes is to be learnt again.
    void NewLine() { FLineEchoes = false; }
    // A new request was built; nothing of it has been sent yet.
    void RequestBuilt() { FRequestSentMs = kNotSent; }
    // A frame went out at nowMs (the first one of a request stamps it).
    void Sent(const QByteArray &frame, qint64 nowMs);
    // The request was answered: what arrives before the next one answers
    // nothing.
    void Answered() { FRequestSentMs = kNotSent; }

    // Screens a block whose first byte arrived at startedMs. A leading copy
    // of the request is dropped from the buffer (length shrinks).
    TVerdict Screen(std::uint8_t *buffer, int &length, qint64 startedMs);
    // After a Decode verdict the protocol rejected: true when the block was
    // exactly the request just sent and no reply to it, which shows that
    // the line echoes.
    bool RejectedBlockWasEcho(QByteArrayView block);
    // Whether the block just screened dropped an echo (to be counted).
    bool EchoDropped() const { return FEchoDropped; }

    // Where a reply being received ends, past a leading echo of the frame
    // last sent, by the protocol's frame rule.
    int FrameEnd(QByteArrayView block, const std::function<int(QByteArrayView)> &frameLength) const;

private:
    static constexpr qint64 kNotSent = std::numeric_limits<qint64>::max();

    qint64 FRequestSentMs = kNotSent;
    // The frame last sent, until the next block arrives: an echoing adapter
    // hands it back ahead of the reply.
    QByteArray FEchoOf;
    // The frame the block being screened may echo.
    QByteArray FScreenedEchoOf;
    // The line has handed a request back since the port was opened.
    bool FLineEchoes = false;
    bool FEchoDropped = false;
};
