/*
 * Drives data log sampling: each Tick measures whole seconds since LastLogTime and, once
 * recInterval div 10 of them have passed, stamps the run at the truncated second and appends one
 * record per online device to the month file through TDataLog. A write that fails is left to
 * TDataLog to hold.
 */
#include "log/TDataLogTimer.h"

#include "log/TDataLog.h"
#include "log/TDataRec.h"
#include "model/TDeviceList.h"
#include "model/TUpsInfoTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kMsPerDay = 86400000.0;

// Whole seconds between two stamps, without sign. Saturates rather than
// wrapping: the first tick after start measures from day 0, more than a
// 32-bit count of seconds.
std::int32_t WholeSecondsBetween(TDateTime a, TDateTime b)
{
    // Rounding to milliseconds before flooring counts a gap of 4.9996 s as 5 s, not 4.
    const double ms = std::round(std::fabs(b - a) * kMsPerDay);
    const double seconds = std::floor(ms / 1000.0);
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::min(seconds, kMax));
}

} // namespace

TDataLogTimer::TDataLogTimer(TDataLog &dataLog, const TDeviceList &devices, TUpsInfoTable &records)
    : FDataLog(dataLog)
    , FDevices(devices)
    , FRecords(records)
{
}

void TDataLogTimer::Tick(TDateTime now, std::int32_t recInterval)
{
    if (recInterval <= 0)
        return;
    LogElapsed = WholeSecondsBetween(LastLogTime, now);
    // recInterval 50 needs 5 s; below 10 the threshold is 0 and every tick writes.
    if (LogElapsed >= recInterval / 10) {
        LastLogTime = TruncateToSecond(now);
        WriteDataLog(LastLogTime);
    }
}

void TDataLogTimer::WriteDataLog(TDateTime time)
{
    for (int position = 1; position <= FDevices.Count(); ++position) {
        const TUpsInfo *rec = FRecords.Find(FDevices.At(position)->Addr);
        if (rec && rec->LinkState == kLinkOnline)
            FDataLog.AppendRecord(TDataRec::FromUpsInfo(time, *rec));
    }
}
