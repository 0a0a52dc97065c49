#pragma once

#include "protocol/TPollRequest.h"

#include <cstdint>
#include <optional>

// What the polling engine sees of a bus protocol. The engine decides when a
// request goes out and when a reply comes in; the protocol decides what goes
// out and what a reply means. Every Build operation returns the request as
// a value and remembers only what the reply to it must match; the engine
// sends it. The engine never branches on the protocol.
class TPollProtocol {
public:
    virtual ~TPollProtocol() = default;

    // Poll sub-request `step` (1 to 5) to `addr`, as the scheduler chose it.
    // Shall return an empty request for a step the protocol does not have.
    virtual TPollRequest BuildPoll(std::uint16_t addr, std::uint8_t step) = 0;
    // The search probe to `addr`.
    virtual TPollRequest BuildSearchProbe(std::uint16_t addr) = 0;
    // The next queued command, taken off the queue; nullopt when there is
    // none (a protocol without commands never has one). A command that makes
    // no frame is taken all the same, and nothing is sent for it.
    virtual std::optional<TPollRequest> BuildCommand() { return std::nullopt; }
    // How many poll sub-requests an answering unit gets per visit of a round.
    virtual std::uint8_t PollSteps() const = 0;

    // Checks one received block and stores its values in the status record
    // of the current address. Shall return true only for a valid reply, and
    // shall read no byte at or beyond buffer + length.
    virtual bool DecodeReply(const std::uint8_t *buffer, int length) = 0;

    // Length of the frame last built; 0 before the first and after an empty build.
    virtual int FrameLength() const = 0;

    // Bus address of the frame last built; its reply must come from there.
    // Before the first build, the address the protocol's round starts from.
    virtual std::uint16_t CurrentAddress() const = 0;

    // Where the reply a received block begins with ends, for taking a reply
    // as soon as it is complete instead of after the line's silence. Shall
    // return the length of the complete frame at the start of the block
    // once all of it has arrived, kFrameIncomplete while more bytes are
    // needed to tell, and kNotAFrame when the block does not begin with a
    // frame of this protocol (its end is then the line's silence). Reads no
    // state: any transport may ask it of any block.
    static constexpr int kFrameIncomplete = 0;
    static constexpr int kNotAFrame = -1;
    virtual int CompleteFrameLength(const std::uint8_t *block, int length) const = 0;
};
