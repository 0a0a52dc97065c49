#pragma once

#include "protocol/TPollRequest.h"

#include <QtGlobal>

#include <cstdint>
#include <optional>

class TDeviceList;
class TPollProtocol;
class TUpsInfoTable;

// What the engine tells a scheduler about the turn it asks for: a request
// that goes before anything the scheduler would choose. (While the Trace
// window sends by hand the engine asks for no turn at all.)
struct TPollTurn {
    bool Search = false; // the equipment search probes SearchAddr
    std::uint8_t SearchAddr = 0;
};

// What goes out next on the bus: one policy per PollMode. The engine decides
// when a request goes out (the tick or the free line), sends it, waits,
// hands the reply to the protocol and counts; the scheduler only chooses,
// and the protocol builds what it chose.
class TPollScheduler {
public:
    virtual ~TPollScheduler() = default;

    // The next request, built by `protocol`; empty when nothing is to be
    // sent now. The search and queued commands come first under every
    // policy. nowMs is on the line clock.
    virtual TPollRequest Next(TPollProtocol &protocol, const TPollTurn &turn, qint64 nowMs) = 0;

    // The request last returned by Next was answered (a valid reply) or given
    // up after its resends. Its reply, if any, is decoded and the link
    // supervision has run on it.
    virtual void Ended(const TPollRequest &request, bool answered, qint64 nowMs)
    {
        Q_UNUSED(request);
        Q_UNUSED(answered);
        Q_UNUSED(nowMs);
    }

    // How long the last full sweep of the units' state took; -1 until one
    // ended. A scheduler that reads every block in one round leaves it to
    // the round's time.
    virtual qint64 LastStateSweepMs() const { return -1; }

protected:
    // What goes before the policy's own choice: the search probe, then the
    // next queued command; nullopt when neither is due.
    static std::optional<TPollRequest> FirstInLine(TPollProtocol &protocol, const TPollTurn &turn);
};

// The fixed pace and the pace of the bus: every block of every unit in one
// round in device list order. A unit gets the protocol's PollSteps
// sub-requests per visit, one while its link is lost. The round goes on
// from the unit the protocol last addressed, so a command or a search probe
// to another unit moves it there, and the round's next sub-request goes to
// that unit.
class TRoundScheduler : public TPollScheduler {
public:
    TRoundScheduler(TDeviceList &devices, const TUpsInfoTable &records);

    TPollRequest Next(TPollProtocol &protocol, const TPollTurn &turn, qint64 nowMs) override;

    // The sub-request of the current unit, 1-based (0 before the first),
    // and how many the unit gets.
    std::uint8_t Step() const { return FStep; }
    std::uint8_t Steps() const { return FSteps; }

private:
    TDeviceList &FDevices;
    const TUpsInfoTable &FRecords;
    std::uint8_t FStep = 0;
    std::uint8_t FSteps = 0;
};
