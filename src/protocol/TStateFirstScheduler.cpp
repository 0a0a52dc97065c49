/*
 * Chooses the next poll request for the state first pace and learns from how each one ended. Next
 * lets the protocol's first-in-line requests go ahead; otherwise it asks Plan. Plan takes, in this
 * order, the queue of pending plans, a due retry, a due probe of a lost unit, then parameters or
 * measurements while they are under their line share, and else the next state step of the sweep.
 * Ended hands the outcome of the issued plan to PlanEnded, which feeds the decaying line shares,
 * the measured state time, the per-unit link tracking and the retry list; any other request only
 * adds to the shares. Next must come before Ended, since it sets FStartedMs and FInFlight.
 */
#include "protocol/TStateFirstScheduler.h"

#include "model/TDeviceList.h"
#include "model/TUpsInfoTable.h"
#include "protocol/TPollProtocol.h"

#include <algorithm>
#include <cmath>

namespace {

// How fast the line shares forget: the line time over which they follow.
constexpr double kShareMemoryMs = 60000.0;
// How fast the measured time of a unit's state follows the line.
constexpr double kStateTimeWeight = 0.05;

} // namespace

// Step zero in the traits' StateSteps is skipped, so FStateSteps holds only real sub-requests; its
// size later scales one request's time up to a unit's whole state time.
TStateFirstScheduler::TStateFirstScheduler(const TBusContext &context, const TProtocolTraits &traits)
    : FContext(context)
    , FTraits(traits)
{
    for (std::uint8_t step : FTraits.StateSteps)
        if (step != 0)
            FStateSteps.push_back(step);
}

TPollRequest TStateFirstScheduler::Next(TPollProtocol &protocol, const TPollTurn &turn, qint64 nowMs)
{
    // Cleared first so that a request from FirstInLine is never mistaken for a plan in Ended; it
    // is set again only when the protocol built a non-empty request for the plan.
    FPlanInFlight = false;
    FStartedMs = nowMs;
    FPollSteps = protocol.PollSteps();
    if (std::optional<TPollRequest> first = FirstInLine(protocol, turn))
        return *first;
    const std::optional<TPlan> plan = Plan(nowMs, protocol.PollSteps());
    if (!plan)
        return {};
    TPollRequest request = protocol.BuildPoll(plan->Addr, plan->Step);
    request.Kind = plan->Kind;
    FInFlight = *plan;
    FPlanInFlight = !request.Empty();
    return request;
}

void TStateFirstScheduler::Ended(const TPollRequest &request, bool answered, qint64 nowMs)
{
    // Only the plan just issued, matched by address and kind, goes to PlanEnded; any other request
    // (command, search probe, manual send) just adds its time to the shares, and a command also
    // schedules a parameter read.
    if (FPlanInFlight && request.Addr == FInFlight.Addr && request.Kind == FInFlight.Kind) {
        PlanEnded(FInFlight, answered, nowMs);
    } else {
        Account(request.Kind, nowMs - FStartedMs);
        if (request.Kind == TRequestKind::Command)
            CommandEnded(request.Addr, nowMs);
    }
    FPlanInFlight = false;
}

std::optional<TStateFirstScheduler::TPlan> TStateFirstScheduler::Plan(qint64 nowMs, std::uint8_t pollSteps)
{
    FPollSteps = pollSteps;
    FStartedMs = nowMs;
    // Queued plans for units that have stopped answering are dropped unasked.
    while (!FQueued.empty()) {
        const TPlan plan = FQueued.front();
        FQueued.pop_front();
        if (Answering(plan.Addr))
            return plan;
    }
    // At most one due retry is used per turn. It is erased whatever happens, and if its unit has
    // since been lost the loop stops there, leaving later retries for the next turn; otherwise the
    // unit's whole state goes to the queue front and its first step is asked now.
    for (auto retry = FRetries.begin(); retry != FRetries.end(); ++retry) {
        if (retry->DueMs > nowMs)
            continue;
        const std::uint16_t addr = retry->Addr;
        FRetries.erase(retry);
        if (!Answering(addr))
            break;
        QueueState(addr, true);
        const TPlan plan = FQueued.front();
        FQueued.pop_front();
        return plan;
    }
    if (std::optional<TPlan> probe = DueProbe(nowMs))
        return probe;
    // With no unit answering, nothing but the probes above is ever sent.
    if (AnsweringUnits() == 0)
        return std::nullopt;
    // Example: 600 ms of measurement in 3000 ms of weighted line time is a 0.2 share; below a 0.5
    // target the turn goes to parameters or measurements, otherwise to the state sweep.
    const double total = FStateMs + FMeasureMs + FOtherMs;
    const double measured = total > 0 ? FMeasureMs / total : 0.0;
    if (measured < MeasurementTarget()) {
        // Parameter blocks and measurements take turns, so that the
        // parameters of many units come online at once do not hold up the
        // measurements.
        FParamsTurn = !FParamsTurn;
        if (FParamsTurn)
            if (std::optional<TPlan> params = DueParameters(nowMs, pollSteps))
                return params;
        // With nothing due in either, the turn falls through to the state sweep.
        if (std::optional<TPlan> measurement = NextMeasurement(nowMs, pollSteps))
            return measurement;
    }
    return NextState(nowMs);
}

void TStateFirstScheduler::PlanEnded(const TPlan &plan, bool answered, qint64 nowMs)
{
    // Clamped at zero so that a clock stepping back cannot add negative time to the shares.
    const qint64 elapsedMs = std::max<qint64>(0, nowMs - FStartedMs);
    Account(plan.Kind, elapsedMs);
    if (plan.Kind == TRequestKind::State && answered) {
        // One request's time multiplied by the number of state steps estimates a unit's whole
        // state time, smoothed at 5%: from 200 ms, a 60 ms request with two steps gives 120 ms and
        // moves the estimate to 196 ms; the first sample is taken as it is.
        const double unitMs = double(elapsedMs) * double(FStateSteps.size());
        FStateUnitMs = FStateUnitMs <= 0 ? unitMs : FStateUnitMs + kStateTimeWeight * (unitMs - FStateUnitMs);
    }
    // Runs before the answering check, so a unit just lost still gets its probe timer started.
    NoteLinkOf(plan.Addr, nowMs);
    if (!Answering(plan.Addr))
        return;
    // A probe answered: the unit is back, and its state is what matters.
    if (answered && plan.Kind == TRequestKind::Probe)
        QueueState(plan.Addr, true);
    // A request left unanswered: ask the state again shortly, until the unit
    // answers or its link is given up as lost. Not at once: what kept the
    // reply from arriving (a reply late or sent twice) may still be on the
    // line.
    if (!answered) {
        // At most one retry per unit: an older one is replaced, so the retry is always due a full
        // kRetryDelayMs after the latest failure.
        FRetries.erase(std::remove_if(FRetries.begin(), FRetries.end(),
                                      [&](const TRetry &r) { return r.Addr == plan.Addr; }),
                       FRetries.end());
        FRetries.push_back({nowMs + kRetryDelayMs, plan.Addr});
    }
}

void TStateFirstScheduler::CommandEnded(std::uint16_t addr, qint64 nowMs)
{
    // Queued at the front, so the parameter steps go before anything else; this also restarts the
    // unit's ParamPeriod.
    if (FTraits.HasParameters() && Answering(addr))
        QueueParameters(addr, nowMs, FPollSteps, true);
}

double TStateFirstScheduler::MeasurementTarget() const
{
    // Example: StatePeriod 20 s gives 18000 ms; ten answering units at 300 ms each need a 0.167
    // share, and with others taking 0.1 the remaining 0.733 is cut to kMaxMeasurementShare. Fifty
    // such units would need 0.833, which leaves less than nothing, so the target becomes
    // kMinMeasurementShare.
    const double periodMs = kSweepMargin * 1000.0 * std::max(1, FPeriods.StatePeriod);
    const double total = FStateMs + FMeasureMs + FOtherMs;
    const double other = total > 0 ? FOtherMs / total : 0.0;
    const double stateShare = AnsweringUnits() * FStateUnitMs / periodMs;
    return std::clamp(1.0 - other - stateShare, kMinMeasurementShare, kMaxMeasurementShare);
}

bool TStateFirstScheduler::Answering(std::uint16_t addr) const
{
    // A unit with no record in the table counts as not answering, just like one whose link is
    // lost.
    const TUpsInfo *rec = FContext.UpsInfo.Find(addr);
    return rec != nullptr && rec->LinkState != kLinkLost;
}

int TStateFirstScheduler::AnsweringUnits() const
{
    const TDeviceList &devices = FContext.DeviceList;
    int count = 0;
    // Device list positions run from 1 to Count.
    for (int position = 1; position <= devices.Count(); ++position)
        count += Answering(devices.At(position)->Addr) ? 1 : 0;
    return count;
}

std::optional<TStateFirstScheduler::TPlan> TStateFirstScheduler::DueProbe(qint64 nowMs)
{
    const TDeviceList &devices = FContext.DeviceList;
    const qint64 periodMs = 1000LL * FPeriods.LostProbe;
    int best = -1;
    int lost = 0;
    for (int position = 1; position <= devices.Count(); ++position) {
        const std::uint8_t addr = devices.At(position)->Addr;
        const TUpsInfo *rec = FContext.UpsInfo.Find(addr);
        if (rec == nullptr || rec->LinkState != kLinkLost)
            continue;
        ++lost;
        const TUnit &unit = FUnits[addr];
        // A lost unit probed within the last period still counts in lost but is not a candidate.
        if (unit.LastProbeMs != kNever && nowMs - unit.LastProbeMs < periodMs)
            continue;
        // kNever is the lowest qint64, so a unit never probed sorts before every probed one and is
        // chosen first; best holds the address, not the list position.
        if (best < 0 || unit.LastProbeMs < FUnits[best].LastProbeMs)
            best = addr;
    }
    // A unit never asked is asked at once (the start, a unit just listed).
    // The probes again are spread evenly over the period: in one burst they
    // would hold up the sweep by all their time-outs at once. And they wait
    // while they have taken their share of the line: with many units lost,
    // each is asked less often than every LostProbe.
    if (best < 0)
        return std::nullopt;
    if (FUnits[best].LastProbeMs != kNever) {
        const double total = FStateMs + FMeasureMs + FOtherMs;
        // Example: LostProbe 30 s with three units lost allows one probe every 10 s at most; lost
        // is at least one here because best was found among them.
        if ((FLastProbeMs != kNever && nowMs - FLastProbeMs < periodMs / lost)
            || (total > 0 && FProbeMs / total >= kMaxProbeShare))
            return std::nullopt;
    }
    FUnits[best].LastProbeMs = nowMs;
    FLastProbeMs = nowMs;
    return TPlan{static_cast<std::uint16_t>(best), FTraits.LostStep, TRequestKind::Probe};
}

std::optional<TStateFirstScheduler::TPlan> TStateFirstScheduler::NextState(qint64 nowMs)
{
    bool wrapped = false;
    if (!Advance(FState, FStateSteps, &wrapped))
        return std::nullopt;
    // The first state plan starts the sweep clock without recording a sweep; each later wrap of
    // the cursor past the end of the list records how long the previous sweep took.
    if (FSweepStartMs == kNever || wrapped) {
        if (wrapped)
            FLastSweepMs = nowMs - FSweepStartMs;
        FSweepStartMs = nowMs;
    }
    const std::uint8_t addr = FContext.DeviceList.At(FState.Position)->Addr;
    return TPlan{addr, FStateSteps[FState.StepIndex], TRequestKind::State};
}

std::optional<TStateFirstScheduler::TPlan> TStateFirstScheduler::NextMeasurement(qint64 nowMs,
                                                                                  std::uint8_t pollSteps)
{
    Q_UNUSED(nowMs);
    std::vector<std::uint8_t> steps;
    // Steps are numbered from 1, and only those the traits mark as measurements within pollSteps
    // are walked; the list is rebuilt on each call, and Advance resets a step index that lies
    // beyond it.
    for (int i = 0; i < TProtocolTraits::kPollSteps && i < pollSteps; ++i)
        if (FTraits.Steps[i] == TRequestKind::Measurement)
            steps.push_back(static_cast<std::uint8_t>(i + 1));
    bool wrapped = false;
    if (!Advance(FMeasure, steps, &wrapped))
        return std::nullopt;
    const std::uint8_t addr = FContext.DeviceList.At(FMeasure.Position)->Addr;
    return TPlan{addr, steps[FMeasure.StepIndex], TRequestKind::Measurement};
}

std::optional<TStateFirstScheduler::TPlan> TStateFirstScheduler::DueParameters(qint64 nowMs,
                                                                                std::uint8_t pollSteps)
{
    if (!FTraits.HasParameters())
        return std::nullopt;
    const TDeviceList &devices = FContext.DeviceList;
    for (int position = 1; position <= devices.Count(); ++position) {
        const std::uint8_t addr = devices.At(position)->Addr;
        const TUnit &unit = FUnits[addr];
        // The first answering unit in list order that has just come online or whose ParamPeriod
        // has run out gets its block; the others wait for later turns.
        if (!Answering(addr) || !(unit.ParamsWanted || (unit.ParamsDueMs != kNever && nowMs >= unit.ParamsDueMs)))
            continue;
        // Plan has drained the queue before getting here, so its front is this unit's first
        // parameter step and the remaining steps follow on the next turns.
        QueueParameters(addr, nowMs, pollSteps, true);
        const TPlan plan = FQueued.front();
        FQueued.pop_front();
        return plan;
    }
    return std::nullopt;
}

bool TStateFirstScheduler::Advance(TCursor &cursor, const std::vector<std::uint8_t> &steps, bool *wrapped) const
{
    const TDeviceList &devices = FContext.DeviceList;
    const int count = devices.Count();
    if (steps.empty() || count == 0)
        return false;
    // The fast path moves to the next step of the same unit while that unit still answers.
    // Otherwise the cursor starts at step 0 of the next answering unit, trying each position once.
    // Example: three units, two steps, at unit 3 step 1: the step index reaches 2, so the cursor
    // goes to unit 1 and reports a wrap.
    if (cursor.Position >= 1 && cursor.Position <= count && ++cursor.StepIndex < static_cast<int>(steps.size())
        && Answering(devices.At(cursor.Position)->Addr))
        return true;
    cursor.StepIndex = 0;
    for (int i = 0; i < count; ++i) {
        if (++cursor.Position > count) {
            cursor.Position = 1;
            *wrapped = true;
        }
        if (Answering(devices.At(cursor.Position)->Addr))
            return true;
    }
    // With no unit answering, the cursor goes back to before the first, so the next sweep starts
    // from the top.
    cursor.Position = 0;
    return false;
}

void TStateFirstScheduler::QueueState(std::uint16_t addr, bool front)
{
    // Whatever of its state was queued is asked in this turn.
    FQueued.erase(std::remove_if(FQueued.begin(), FQueued.end(),
                                 [addr](const TPlan &p) { return p.Addr == addr && p.Kind == TRequestKind::State; }),
                  FQueued.end());
    // Walking the steps backwards while pushing to the front leaves them at the head of the queue
    // in step order.
    for (auto step = FStateSteps.rbegin(); step != FStateSteps.rend(); ++step) {
        const TPlan plan{addr, *step, TRequestKind::State};
        if (front)
            FQueued.push_front(plan);
        else
            FQueued.push_back(plan);
    }
}

void TStateFirstScheduler::QueueParameters(std::uint16_t addr, qint64 nowMs, std::uint8_t pollSteps, bool front)
{
    TUnit &unit = FUnits[addr];
    unit.ParamsWanted = false;
    // Taking the block moves its next due time a full ParamPeriod ahead and clears the online
    // request, so DueParameters does not pick the unit again soon.
    unit.ParamsDueMs = nowMs + 1000LL * FPeriods.ParamPeriod;
    std::vector<TPlan> plans;
    for (int i = 0; i < TProtocolTraits::kPollSteps && i < pollSteps; ++i)
        if (FTraits.Steps[i] == TRequestKind::Parameters)
            plans.push_back({addr, static_cast<std::uint8_t>(i + 1), TRequestKind::Parameters});
    if (front)
        FQueued.insert(FQueued.begin(), plans.begin(), plans.end());
    else
        FQueued.insert(FQueued.end(), plans.begin(), plans.end());
}

void TStateFirstScheduler::Account(TRequestKind kind, qint64 elapsedMs)
{
    // Every total decays by exp(-elapsed / 60 s) before the new time is added, so a 600 ms request
    // keeps about 99% of the old weight. Probe time goes into FProbeMs and, through the default
    // branch, into FOtherMs as well; parameter reads count as measurement time.
    const double keep = std::exp(-double(std::max<qint64>(0, elapsedMs)) / kShareMemoryMs);
    FStateMs *= keep;
    FMeasureMs *= keep;
    FOtherMs *= keep;
    FProbeMs *= keep;
    if (kind == TRequestKind::Probe)
        FProbeMs += elapsedMs;
    switch (kind) {
    case TRequestKind::State: FStateMs += elapsedMs; break;
    case TRequestKind::Measurement:
    case TRequestKind::Parameters: FMeasureMs += elapsedMs; break;
    default: FOtherMs += elapsedMs; break;
    }
}

void TStateFirstScheduler::NoteLinkOf(std::uint16_t addr, qint64 nowMs)
{
    // Addresses beyond the per-unit array are ignored.
    if (addr >= FUnits.size())
        return;
    TUnit &unit = FUnits[addr];
    const bool answering = Answering(addr);
    // A unit that comes online asks for its parameter block if the protocol has one; a unit just
    // lost starts its probe period now, so its first probe waits a full LostProbe.
    if (answering && !unit.WasAnswering)
        unit.ParamsWanted = FTraits.HasParameters();
    if (!answering && unit.WasAnswering)
        unit.LastProbeMs = nowMs; // just given up: the next probe after LostProbe
    unit.WasAnswering = answering;
}
