#pragma once

#include "protocol/TAsciiFrame.h"
#include "protocol/TAsciiReplyLengths.h"
#include "protocol/TBusContext.h"
#include "protocol/TPollProtocol.h"

#include <array>
#include <cstdint>

struct TUpsInfo;

// What the two ASCII protocols share: five poll commands per online device
// (the first only while its link is lost), the status command as the search
// probe, the frame checks with their ErrCnt counters, and the request kind
// that tells the decoder what the reply answers. Each protocol adds its
// version byte, its command codes and the decoding of INFO.
class TAsciiProtocol : public TPollProtocol {
public:
    // The status command's kind, which is also the search probe.
    static constexpr std::uint8_t kStatusKind = 2;
    static constexpr std::uint8_t kSteps = 5;

    TPollRequest BuildPoll(std::uint16_t addr, std::uint8_t step) override;
    TPollRequest BuildSearchProbe(std::uint16_t addr) override;
    std::uint8_t PollSteps() const override { return kSteps; }
    bool DecodeReply(const std::uint8_t *buffer, int length) override;
    int FrameLength() const override { return FFrameLength; }
    std::uint16_t CurrentAddress() const override { return FCurAddr; }
    int CompleteFrameLength(const std::uint8_t *block, int length) const override
    {
        return TAsciiFrame::CompleteLength(block, length);
    }

    // 0 when no request waits for its reply, else the poll step it was built for.
    std::uint8_t RequestKind() const { return FRequestKind; }

protected:
    using TCommandCodes = std::array<std::uint8_t, 5>; // CID2 by poll step - 1

    TAsciiProtocol(const TBusContext &context, std::uint8_t protocol, std::uint8_t version,
                   const TCommandCodes &commands);

    // Stores what a valid reply to a request of this kind carries. Fields
    // whose positions lie beyond the reply's INFO keep their values.
    // Stores what the reply to a command of this kind carries; false when
    // its INFO ends before a field the command must carry, which makes the
    // reply no answer to it.
    virtual bool DecodeInfo(std::uint8_t kind, const TAsciiFrame &reply, TUpsInfo &rec) = 0;

private:
    // The frame of this request kind to the current address.
    TPollRequest Build(TRequestKind kind);
    // Before the next request: tells the reply lengths that the one before
    // went unanswered, when no reply to it was taken.
    void NoteUnanswered();

    // A valid frame that answers another command than the one asked is
    // turned away and counted; true when this one is such a frame.
    bool IsStrayReply(const TAsciiFrame &reply);

    TBusContext FContext;
    TAsciiReplyLengths FReplyLengths;
    std::uint8_t FProtocol;
    std::uint8_t FVersion;
    TCommandCodes FCommands;
    TUpsInfo *FRecord = nullptr; // none for an address beyond the table
    std::uint16_t FCurAddr = 1;  // the first request after start goes to address 1
    std::uint8_t FRequestKind = 0;
    int FFrameLength = 0;
};
