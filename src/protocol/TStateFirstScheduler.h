#pragma once

#include "protocol/TBusContext.h"
#include "protocol/TPollScheduler.h"
#include "model/TProtocolTraits.h"

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

#include <QtGlobal>

// The periods of the state first pace, in seconds, kept within their bounds
// by the settings.
struct TStateFirstPeriods {
    qint32 StatePeriod = 20;  // a sweep of every answering unit's state
    qint32 ParamPeriod = 3600; // the parameter block of a unit
    qint32 LostProbe = 30;     // one request to a unit whose link is lost
};

// PollMode 2, the state first pace. The state and alarm requests of every
// answering unit come round in device list order in every sweep; the
// measurement requests take the rest of the line, spread between them, so
// that a sweep stays within StatePeriod while the line can carry it, and
// never less than a tenth of the line when it cannot. The parameter block
// is read when a unit comes online, right after a command to it and every
// ParamPeriod. A unit whose link is lost gets one probe every LostProbe
// seconds, and its first valid reply brings its state at once. A unit that
// leaves a request unanswered is asked its state again a second later, so
// that the link supervision counts its silence in seconds rather than in
// sweeps.
//
// Commands, search probes and manual send go first, as in the other modes.
class TStateFirstScheduler : public TPollScheduler {
public:
    // One chosen poll request: sub-request `Step` to `Addr`.
    struct TPlan {
        std::uint16_t Addr = 0;
        std::uint8_t Step = 0;
        TRequestKind Kind = TRequestKind::State;
        friend bool operator==(const TPlan &, const TPlan &) = default;
    };

    // The share of the line the measurements get at least, and at most.
    static constexpr double kMinMeasurementShare = 0.1;
    static constexpr double kMaxMeasurementShare = 0.5;
    // The share of the line the probes of lost units take at most: each
    // costs a whole reply time-out, and with many units lost they would
    // otherwise crowd out the units that answer.
    static constexpr double kMaxProbeShare = 0.2;
    // A sweep aims this far inside StatePeriod, for the jitter of the line.
    static constexpr double kSweepMargin = 0.9;
    // After an unanswered request the unit's state is asked again this much later.
    static constexpr qint64 kRetryDelayMs = 1000;

    TStateFirstScheduler(const TBusContext &context, const TProtocolTraits &traits);

    void SetPeriods(const TStateFirstPeriods &periods) { FPeriods = periods; }

    TPollRequest Next(TPollProtocol &protocol, const TPollTurn &turn, qint64 nowMs) override;
    void Ended(const TPollRequest &request, bool answered, qint64 nowMs) override;
    qint64 LastStateSweepMs() const override { return FLastSweepMs; }

    // The choice itself, without a protocol: the next poll request for units
    // that get `pollSteps` sub-requests; nullopt when nothing is due now.
    std::optional<TPlan> Plan(qint64 nowMs, std::uint8_t pollSteps);
    // The request of the last plan ended; as Ended.
    void PlanEnded(const TPlan &plan, bool answered, qint64 nowMs);
    // A command went to addr: its parameters are read next.
    void CommandEnded(std::uint16_t addr, qint64 nowMs);

    // The share of the line the measurements aim at now.
    double MeasurementTarget() const;

private:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min();

    struct TUnit {
        qint64 LastProbeMs = kNever;
        qint64 ParamsDueMs = kNever;
        bool ParamsWanted = false;
        bool WasAnswering = false;
    };
    // A position in the device list and a step among a list of steps.
    struct TCursor {
        int Position = 0; // 0: before the first
        int StepIndex = 0;
    };

    bool Answering(std::uint16_t addr) const;
    int AnsweringUnits() const;
    std::optional<TPlan> DueProbe(qint64 nowMs);
    std::optional<TPlan> NextState(qint64 nowMs);
    std::optional<TPlan> NextMeasurement(qint64 nowMs, std::uint8_t pollSteps);
    std::optional<TPlan> DueParameters(qint64 nowMs, std::uint8_t pollSteps);
    // Advances a cursor over the answering units of the list through
    // `steps`; false when no unit answers. wrapped tells that it passed the
    // end of the list.
    bool Advance(TCursor &cursor, const std::vector<std::uint8_t> &steps, bool *wrapped) const;
    void QueueState(std::uint16_t addr, bool front);
    void QueueParameters(std::uint16_t addr, qint64 nowMs, std::uint8_t pollSteps, bool front);
    void Account(TRequestKind kind, qint64 elapsedMs);
    void NoteLinkOf(std::uint16_t addr, qint64 nowMs);

    TBusContext FContext;
    const TProtocolTraits &FTraits;
    TStateFirstPeriods FPeriods;
    std::vector<std::uint8_t> FStateSteps;
    std::array<TUnit, 256> FUnits{};
    std::deque<TPlan> FQueued; // asked next, before anything else
    struct TRetry {
        qint64 DueMs;
        std::uint16_t Addr;
    };
    std::vector<TRetry> FRetries; // units whose state is asked again, in the order they failed
    TCursor FState;
    TCursor FMeasure;
    std::uint8_t FPollSteps = 0;
    qint64 FSweepStartMs = kNever;
    qint64 FLastProbeMs = kNever;
    bool FParamsTurn = false;
    qint64 FLastSweepMs = -1;
    // Line time by what it carried, decaying so that the shares follow the
    // line as it is now.
    double FStateMs = 0;
    double FMeasureMs = 0;
    double FOtherMs = 0;
    double FProbeMs = 0; // of FOtherMs, the probes of lost units
    // Line time of one unit's state requests, as measured.
    double FStateUnitMs = 0;
    TPlan FInFlight;
    bool FPlanInFlight = false;
    qint64 FStartedMs = 0;
};
