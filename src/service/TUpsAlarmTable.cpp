/*
 * Keeps one unit's alarm rows in step with the set of alarms present, numbering new rows and
 * stamping them in TimeTicks. It also tracks the current on-battery episode. Update returns which
 * announced rows came or went and whether an on-battery notification is due.
 */
#include "service/TUpsAlarmTable.h"

#include <algorithm>

namespace {

bool Has(const std::vector<int> &alarms, int alarm)
{
    return std::find(alarms.begin(), alarms.end(), alarm) != alarms.end();
}

// TimeTicks: hundredths of a second, wrapping at 2^32.
quint32 Ticks(qint64 ms)
{
    // Example: 123,456 ms of uptime give 12,345 ticks; the count wraps after 2^32 hundredths,
    // about 497 days.
    return static_cast<quint32>(ms / 10);
}

} // namespace

TUpsAlarmTable::TUpdate TUpsAlarmTable::Update(const std::vector<int> &present, qint64 nowMs, bool answered)
{
    TUpdate update;
    std::vector<UpsMib::TAlarmEntry> removed;
    std::erase_if(FEntries, [&](const UpsMib::TAlarmEntry &entry) {
        if (Has(present, entry.Alarm))
            return false;
        removed.push_back(entry);
        return true;
    });
    for (const int alarm : present) {
        if (std::any_of(FEntries.begin(), FEntries.end(), [alarm](const auto &entry) { return entry.Alarm == alarm; }))
            continue;
        const UpsMib::TAlarmEntry entry{FNextId, alarm, Ticks(nowMs), answered};
        // Ids run from 1 to 2,147,483,647 and then start again at 1, never reaching 0.
        FNextId = FNextId == 0x7fffffff ? 1 : FNextId + 1;
        FEntries.push_back(entry);
        // A row added before the unit first answered stays unannounced, so its removal is not
        // reported either.
        if (entry.Announced)
            update.Changes.push_back({entry, true});
    }
    for (const UpsMib::TAlarmEntry &entry : removed)
        if (entry.Announced)
            update.Changes.push_back({entry, false});

    const bool onBattery = Has(present, UpsMib::kAlarmOnBattery);
    if (onBattery && !FOnBatterySinceMs) {
        FOnBatterySinceMs = nowMs;
        FLastOnBatteryTrapMs = nowMs;
        // Counted once per episode, at its start.
        ++FInputLineBads;
        update.OnBatteryTrap = true;
    } else if (onBattery && nowMs - FLastOnBatteryTrapMs >= kOnBatteryRepeatMs) {
        // Example: on battery from 5,000 ms, the next notification goes out at the first update at
        // or after 65,000 ms.
        FLastOnBatteryTrapMs = nowMs;
        update.OnBatteryTrap = true;
    } else if (!onBattery) {
        FOnBatterySinceMs.reset();
    }
    return update;
}

qint64 TUpsAlarmTable::SecondsOnBattery(qint64 nowMs) const
{
    return FOnBatterySinceMs ? (nowMs - *FOnBatterySinceMs) / 1000 : 0;
}
