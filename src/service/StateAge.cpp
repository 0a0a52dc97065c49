/*
 * Sets how old a unit's state may get and measures a record against it; Stale compares AgeMs with
 * a limit from MaxAgeMs.
 */
#include "service/StateAge.h"

#include "model/TUpsInfo.h"

#include <algorithm>

namespace StateAge {

qint64 MaxAgeMs(int maxAgeSetting, qint64 lastStateSweepMs)
{
    if (maxAgeSetting > 0)
        return 1000LL * maxAgeSetting;
    // Automatic: 3 sweeps of 4000 ms give 12000, raised to 15000; an unmeasured sweep of -1 counts
    // as 0.
    return std::max(kMinAutoMs, kAutoSweeps * std::max<qint64>(0, lastStateSweepMs));
}

qint64 AgeMs(const TUpsInfo &rec, qint64 nowMs)
{
    if (rec.StateReadMs <= 0)
        return -1;
    return std::max<qint64>(0, nowMs - rec.StateReadMs);
}

bool Stale(const TUpsInfo &rec, qint64 nowMs, qint64 maxAgeMs)
{
    return AgeMs(rec, nowMs) > maxAgeMs;
}

} // namespace StateAge
