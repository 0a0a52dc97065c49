#include "log/EventSeverity.h"

#include "model/UpsInfoRules.h"

namespace {

constexpr qint32 kEventLinkLost = 18;
constexpr qint32 kEventLinkError = 19;

} // namespace

TEventSeverity EventSeverityOf(const TEventRec &rec)
{
    switch (rec.Kind) {
    case kEventKindEvent:
        if (rec.Code == kEventLinkLost || rec.Code == kEventLinkError)
            return TEventSeverity::Warning;
        // A link coming up is mostly the start of the program, one row per
        // unit: tinting it would bury the alarms again.
        return TEventSeverity::Routine;
    case kEventKindState:
        if (rec.Code == kStateFault || rec.Code == kStateEpo)
            return TEventSeverity::Critical;
        if (rec.Code == kStateBattery)
            return TEventSeverity::Warning;
        return TEventSeverity::Routine;
    case kEventKindAlarm:
        return rec.Flag == kAlarmOccurred ? TEventSeverity::Warning : TEventSeverity::Recovered;
    default:
        return TEventSeverity::Routine;
    }
}
