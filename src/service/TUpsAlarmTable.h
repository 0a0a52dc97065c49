#pragma once

#include "service/UpsMib.h"

#include <QtGlobal>

#include <optional>
#include <vector>

// The part of one unit's UPS-MIB that has a history: the rows of
// upsAlarmTable with their ids and the time each was raised, how long the
// unit has been on battery, how often its input went bad, and when the
// on-battery notification is due. The agent brings it up to date from the
// record once a second and sends what Update returns.
class TUpsAlarmTable
{
public:
    // RFC 1628 sends upsTrapOnBattery again every minute on battery.
    static constexpr qint64 kOnBatteryRepeatMs = 60000;

    struct TChange {
        UpsMib::TAlarmEntry Entry;
        bool Added = false;

        friend bool operator==(const TChange &, const TChange &) = default;
    };
    struct TUpdate {
        // Additions first, then removals, so a unit that loses its link
        // reports that before its other alarms leave the table.
        std::vector<TChange> Changes;
        bool OnBatteryTrap = false;
    };

    // present: the well-known alarms now (UpsMib::PresentAlarms); nowMs:
    // the agent's uptime. answered: the unit has given a valid reply since
    // the program started. Until then it is listed as communications lost,
    // but nobody is told: that is where every unit starts, and telling it
    // would flood the managers at each start.
    TUpdate Update(const std::vector<int> &present, qint64 nowMs, bool answered);

    const std::vector<UpsMib::TAlarmEntry> &Entries() const { return FEntries; }
    qint64 SecondsOnBattery(qint64 nowMs) const;
    quint32 InputLineBads() const { return FInputLineBads; }

private:
    std::vector<UpsMib::TAlarmEntry> FEntries;
    qint32 FNextId = 1;
    std::optional<qint64> FOnBatterySinceMs;
    qint64 FLastOnBatteryTrapMs = 0;
    quint32 FInputLineBads = 0;
};
