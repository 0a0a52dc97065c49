/*
 * Keeps per-address login-failure state in FEntries. NoteFailure sets when the next attempt may be
 * answered and counts failures for the log, WaitMs reads that wait, NoteSuccess clears it, and
 * Sweep ends report periods and drops quiet entries. All times come from FClock.
 */
#include "service/TAuthThrottle.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

qint64 MonotonicMs()
{
    // A function-local static, so all throttles share one start point: the first call.
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return since.elapsed();
}

} // namespace

TAuthThrottle::TAuthThrottle(TServiceLog log, TMsClock clock) : FLog(std::move(log))
{
    SetClock(std::move(clock));
}

void TAuthThrottle::SetClock(TMsClock clock)
{
    // An empty clock falls back to the monotonic one, so SetClock({}) restores the default.
    FClock = clock ? std::move(clock) : TMsClock(MonotonicMs);
}

qint64 TAuthThrottle::WaitMs(const QByteArray &address) const
{
    const auto found = FEntries.find(address);
    if (found == FEntries.end())
        return 0;
    // Unknown addresses and a ReadyAt already passed both give 0.
    return std::max<qint64>(0, found->second.ReadyAt - Now());
}

void TAuthThrottle::NoteFailure(const QByteArray &address, const QString &what)
{
    const qint64 now = Now();
    const auto found = FEntries.find(address);
    // A failure 10 minutes or more after the last one starts afresh: the entry is reset and `what`
    // is logged at once.
    const bool known = found != FEntries.end() && now - found->second.LastFailure < kForgetAfterMs;
    if (!known) {
        // The first failure after a quiet time: said as it happens.
        TEntry &entry = FEntries[address];
        entry = TEntry();
        entry.LastFailure = now;
        entry.PeriodStart = now;
        // The delay doubles per failure, 1, 2, 4, 8, 16 s, then stays at 30 s.
        entry.ReadyAt = now + entry.Delay;
        entry.Delay = std::min(entry.Delay * 2, kMaxDelayMs);
        if (FLog)
            FLog(what);
        return;
    }
    TEntry &entry = found->second;
    // The old period is closed first, so this failure is counted in the new one.
    EndPeriod(address, entry, now);
    entry.LastFailure = now;
    entry.ReadyAt = now + entry.Delay;
    entry.Delay = std::min(entry.Delay * 2, kMaxDelayMs);
    if (entry.Count == 0)
        entry.PeriodStart = now;
    ++entry.Count;
}

void TAuthThrottle::NoteSuccess(const QByteArray &address)
{
    const auto found = FEntries.find(address);
    if (found == FEntries.end())
        return;
    // LastFailure and Count stay, so the entry is still forgotten only after 10 quiet minutes.
    found->second.Delay = kFirstDelayMs;
    found->second.ReadyAt = 0;
}

void TAuthThrottle::EndPeriod(const QByteArray &address, TEntry &entry, qint64 now)
{
    if (now - entry.PeriodStart < entry.Period)
        return;
    if (entry.Count > 0) {
        const qint64 minutes = entry.Period / 60000;
        if (FLog)
            FLog(QStringLiteral("NUT: %1 failed logins from %2 in the last %3")
                     .arg(entry.Count)
                     .arg(QString::fromLatin1(address),
                          minutes == 1 ? QStringLiteral("minute") : QStringLiteral("%1 minutes").arg(minutes)));
        entry.Period = std::min(entry.Period * 2, kMaxReportEveryMs);
    }
    entry.Count = 0;
    entry.PeriodStart = now;
}

void TAuthThrottle::Sweep()
{
    const qint64 now = Now();
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        EndPeriod(it->first, it->second, now);
        const TEntry &entry = it->second;
        // An entry is dropped only once nothing is counted, it has been quiet for 10 minutes and
        // no wait is pending.
        if (entry.Count == 0 && now - entry.LastFailure >= kForgetAfterMs && entry.ReadyAt <= now)
            it = FEntries.erase(it);
        else
            ++it;
    }
}
