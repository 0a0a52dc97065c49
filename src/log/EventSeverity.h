#pragma once

#include "log/TEventRec.h"

// How much an event of the log matters to the person watching the site, for
// the tint of its row and the viewer's "Problems only" filter.
enum class TEventSeverity : int {
    Routine = 0, // program start and end, links coming up, routine state changes
    Recovered,   // an alarm cleared
    Warning,     // an alarm, the battery supplying, a link lost
    Critical,    // a fault or an emergency power off
};

TEventSeverity EventSeverityOf(const TEventRec &rec);

// The rows "Problems only" keeps: alarms as they occur, battery supply,
// faults, EPO and lost links; overloads are alarms.
inline bool IsProblemEvent(const TEventRec &rec)
{
    return EventSeverityOf(rec) >= TEventSeverity::Warning;
}
