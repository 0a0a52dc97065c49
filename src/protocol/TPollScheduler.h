#pragma once

#include "protocol/TPollRequest.h"

#include <QtGlobal>

class TPollProtocol;

// What goes out next on the bus: one policy per PollMode. The engine decides
// when a request goes out (the tick or the free line), sends it, waits,
// hands the reply to the protocol and counts; the scheduler only chooses,
// and the protocol builds what it chose.
class TPollScheduler {
public:
    virtual ~TPollScheduler() = default;

    // The next request, built by `protocol`; empty when nothing is to be
    // sent now. nowMs is on the line clock.
    virtual TPollRequest Next(TPollProtocol &protocol, qint64 nowMs) = 0;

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
};

// The fixed pace and the pace of the bus: every block of every unit in one
// round in device list order, as the protocol's own round builds them.
class TRoundScheduler : public TPollScheduler {
public:
    TPollRequest Next(TPollProtocol &protocol, qint64 nowMs) override;
};
