#pragma once

#include "service/ServiceLog.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>

// Slows password guessing down, one address at a time: after a failed
// authentication from an address, its next one is answered only after a
// delay that starts at 1 s and doubles up to 30 s; a success, or 10 minutes
// without a failure, starts it again from nothing. Other addresses are not
// affected. The failures of an address are logged at most once a minute:
// the first one as it happens, with what was refused, then how many came
// in the minute that followed ("12 failed logins from 10.1.2.3 in the last
// minute"); while the guessing goes on the period doubles up to an hour
// ("... in the last 8 minutes"), so a night of it makes a few lines. The
// clock is milliseconds of a monotonic time, so tests can set it.
class TAuthThrottle
{
public:
    using TMsClock = std::function<qint64()>;

    static constexpr qint64 kFirstDelayMs = 1000;
    static constexpr qint64 kMaxDelayMs = 30000;
    static constexpr qint64 kForgetAfterMs = 600000;
    static constexpr qint64 kReportEveryMs = 60000;
    static constexpr qint64 kMaxReportEveryMs = 3600000;

    explicit TAuthThrottle(TServiceLog log, TMsClock clock = {});

    // Milliseconds until an authentication from `address` may be answered;
    // 0 when it may be now.
    qint64 WaitMs(const QByteArray &address) const;
    // An authentication from `address` failed; `what` says what was refused.
    void NoteFailure(const QByteArray &address, const QString &what);
    // An authentication from `address` succeeded.
    void NoteSuccess(const QByteArray &address);
    // Writes the counts of minutes that have ended and forgets addresses
    // quiet for long enough; called every second.
    void Sweep();

    void SetClock(TMsClock clock);

private:
    struct TEntry {
        qint64 Delay = kFirstDelayMs; // the delay the next failure brings
        qint64 ReadyAt = 0;           // no authentication answered before this
        qint64 LastFailure = 0;
        qint64 PeriodStart = 0;       // of the failures being counted
        qint64 Period = kReportEveryMs;
        int Count = 0;                // failures since PeriodStart
    };

    qint64 Now() const { return FClock(); }
    // Writes the count of a period that has ended.
    void EndPeriod(const QByteArray &address, TEntry &entry, qint64 now);

    TServiceLog FLog;
    TMsClock FClock;
    std::map<QByteArray, TEntry> FEntries;
};
