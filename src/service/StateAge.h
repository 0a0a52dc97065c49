#pragma once

#include <QtGlobal>

struct TUpsInfo;

// How old a unit's state may be before the services call it stale, as
// upsd's MAXAGE does for a driver: MaxAge seconds when set, else three
// state sweeps as the engine measured them, and never less than 15 s (nor
// while no sweep was measured).
namespace StateAge {

inline constexpr qint64 kMinAutoMs = 15000;
inline constexpr int kAutoSweeps = 3;

// The limit in ms for a MaxAge setting (0: automatic) and the last state
// sweep (-1: none measured yet).
qint64 MaxAgeMs(int maxAgeSetting, qint64 lastStateSweepMs);

// Milliseconds since the unit's state was last read at nowMs (wall clock,
// ms since 1970); -1 when it never was.
qint64 AgeMs(const TUpsInfo &rec, qint64 nowMs);

// True when the unit's state was read, and longer ago than maxAgeMs. A
// state that was never read is not judged here.
bool Stale(const TUpsInfo &rec, qint64 nowMs, qint64 maxAgeMs);

} // namespace StateAge
