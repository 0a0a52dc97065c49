/*
 * Builds ASCII poll and search requests and checks their replies. Each build records the address
 * and request kind in flight; DecodeReply checks the frame, turns away a reply whose INFO length
 * belongs to another command, decodes INFO into the address's record, sets its registers, then
 * clears the kind so a repeat stores nothing.
 */
#include "protocol/TAsciiProtocol.h"

#include "model/TDeviceList.h"
#include "model/TUpsInfoTable.h"
#include "protocol/AsciiRawRegisters.h"
#include "protocol/TCommDebug.h"
#include "model/TProtocolTraits.h"

TAsciiProtocol::TAsciiProtocol(const TBusContext &context, std::uint8_t protocol, std::uint8_t version,
                               const TCommandCodes &commands)
    : FContext(context)
    , FProtocol(protocol)
    , FVersion(version)
    , FCommands(commands)
{
    FRecord = FContext.UpsInfo.Find(FCurAddr);
}

void TAsciiProtocol::NoteUnanswered()
{
    // The request on the line got no reply that was taken: one may still
    // come, late.
    if (FRequestKind != 0)
        FReplyLengths.GivenUp(FCurAddr, FRequestKind);
}

TPollRequest TAsciiProtocol::BuildSearchProbe(std::uint16_t addr)
{
    // Must run before FCurAddr and FRequestKind change, since it reports the request still in
    // flight.
    NoteUnanswered();
    FCurAddr = addr;
    FRequestKind = kStatusKind;
    return Build(TRequestKind::Search);
}

TPollRequest TAsciiProtocol::BuildPoll(std::uint16_t addr, std::uint8_t step)
{
    if (step < 1 || step > kSteps)
        return {};
    NoteUnanswered();
    FCurAddr = addr;
    FRecord = FContext.UpsInfo.Find(FCurAddr);
    FRequestKind = step;
    // Step n takes the n-th entry of the protocol's steps table and, in Build, the n-th command
    // code.
    return Build(ProtocolTraits(FProtocol)->Steps[step - 1]);
}

TPollRequest TAsciiProtocol::Build(TRequestKind kind)
{
    std::uint8_t frame[TAsciiFrame::kRequestLength];
    FFrameLength = TAsciiFrame::BuildRequest(frame, FVersion, FCurAddr, FCommands[FRequestKind - 1]);
    return {FCurAddr, QByteArray(reinterpret_cast<const char *>(frame), FFrameLength), kind};
}

bool TAsciiProtocol::DecodeReply(const std::uint8_t *buffer, int length)
{
    const TAsciiFrame reply(buffer, length);
    const TAsciiFrame::TCheck check = reply.Check(FVersion, FCurAddr);
    if (check != TAsciiFrame::CheckPassed) {
        // The failed check's value indexes the ErrCnt counters.
        ++FContext.Debug.ErrCnt[check];
        return false;
    }
    ++FContext.Debug.AckOkCnt;
    if (IsStrayReply(reply))
        return false;
    FRecord = FContext.UpsInfo.Find(FCurAddr);
    // An address without a record, or a repeat reply with kind 0, is accepted without decoding;
    // StoreAsciiRegisters then finds no record or no entries of kind 0.
    if (FRecord != nullptr && FRequestKind >= 1 && FRequestKind <= FCommands.size()
        && !DecodeInfo(FRequestKind, reply, *FRecord)) {
        ++FContext.Debug.StrayReplyCnt;
        return false;
    }
    StoreAsciiRegisters(FVersion, FRequestKind, FRecord);
    // A second reply to the same request is valid but carries nothing new.
    FRequestKind = 0;
    return true;
}

bool TAsciiProtocol::IsStrayReply(const TAsciiFrame &reply)
{
    // A second reply to a request already answered stores nothing; its
    // length has nothing to say.
    if (FRequestKind == 0)
        return false;
    const TUpsInfo *rec = FContext.UpsInfo.Find(FCurAddr);
    // A missing record counts as a lost link, so a length that keeps returning can make the unit's
    // lengths be learnt afresh.
    const bool linkLost = rec == nullptr || rec->LinkState == kLinkLost;
    if (FReplyLengths.Take(FCurAddr, FRequestKind, reply.InfoLength(), linkLost))
        return false;
    ++FContext.Debug.StrayReplyCnt;
    return true;
}
