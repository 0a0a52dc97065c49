/*
 * Chooses the next request for the fixed pace and the pace of the bus. A search probe goes first,
 * then a queued command, and only then the next poll sub-request, walking the device list one unit
 * at a time.
 */
#include "protocol/TPollScheduler.h"

#include "model/TDeviceList.h"
#include "model/TUpsInfoTable.h"
#include "protocol/TPollProtocol.h"

std::optional<TPollRequest> TPollScheduler::FirstInLine(TPollProtocol &protocol, const TPollTurn &turn)
{
    if (turn.Search)
        return protocol.BuildSearchProbe(turn.SearchAddr);
    return protocol.BuildCommand();
}

TRoundScheduler::TRoundScheduler(TDeviceList &devices, const TUpsInfoTable &records)
    : FDevices(devices)
    , FRecords(records)
{
}

TPollRequest TRoundScheduler::Next(TPollProtocol &protocol, const TPollTurn &turn, qint64 nowMs)
{
    Q_UNUSED(nowMs);
    if (std::optional<TPollRequest> first = FirstInLine(protocol, turn))
        return *first;
    std::uint16_t addr = protocol.CurrentAddress();
    const TUpsInfo *rec = FRecords.Find(addr);
    // A unit with no record, or with a lost link, gets one sub-request per visit.
    FSteps = rec == nullptr || rec->LinkState == kLinkLost ? 1 : protocol.PollSteps();
    ++FStep;
    // Example with PollSteps 5: steps 1 to 5 go to one unit, and the sixth call resets to 1 on the
    // next device. The zero test catches the uint8 wrapping past 255.
    if (FStep > FSteps || FStep == 0) {
        FStep = 1;
        FDevices.NextPollDevice();
        addr = FDevices.PollAddr();
    }
    return protocol.BuildPoll(addr, FStep);
}
