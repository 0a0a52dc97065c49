#pragma once

#include <QByteArrayView>

// Many RS485 adapters (and two-wire lines without echo suppression) hand
// every byte they transmit back to the receiver, so the request just sent
// arrives ahead of its reply, often in the same block. This says how many
// leading bytes of a received block are that copy and must be dropped
// before the reply rules run:
// - request.size() when the block begins with an exact copy of the request
//   and more bytes follow (the echo, then the reply or whatever came);
// - request.size() when the block is exactly the request and the line is
//   known to echo: it is the echo alone, and no reply (a write request must
//   never pass for its own acknowledgement);
// - 0 otherwise: no copy, a partial one, or a block equal to the request on
//   a line not known to echo, which may be a unit's reply that repeats its
//   request (a Modbus single-register write) and is left to the decoder.
// Pure: no state, no I/O.
int EchoLength(QByteArrayView request, QByteArrayView block, bool lineEchoes);

// Where a block being received, which may begin with the echo of `request`,
// ends, for the frame-end rule of the bus pace: `frameEnd` is the protocol's
// rule (a length, 0 while more bytes are needed, -1 for no frame) and is
// asked about what follows the copy. A block that is still part of the copy,
// or the whole copy with nothing after it yet, needs more bytes; the line's
// silence ends it when no reply comes.
template <typename FrameEnd>
int FrameEndAfterEcho(QByteArrayView request, QByteArrayView block, FrameEnd frameEnd)
{
    if (request.isEmpty())
        return frameEnd(block);
    if (block.size() <= request.size()) {
        if (request.first(block.size()) == block)
            return 0;
        return frameEnd(block);
    }
    if (block.first(request.size()) != request)
        return frameEnd(block);
    const int rest = frameEnd(block.sliced(request.size()));
    return rest > 0 ? static_cast<int>(request.size()) + rest : rest;
}
