#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

struct TUpsInfo;

// What a unit needs from the person watching the site, worked out from its
// status record. One unit has one condition: the most pressing that
// applies. The order of the values is the order of attention: a fault comes
// before a unit on battery, a lost link after any alarm, a healthy unit last.
enum class TUnitCondition : int {
    Fault = 0, // fault or EPO: the load is at risk now
    OnBattery,
    Overload,
    Alarm,     // alarms, or the maintenance bypass
    Lost,      // no valid reply for a while, or the port is closed
    CommError, // replies missing, not yet lost
    Bypass,
    Other,     // standby, no output, soft start, or no state read yet
    Online,
};
constexpr int kUnitConditionCount = 9;

// How a condition is coloured, as on the status page: green online, amber
// for what wants a look, red for a fault, grey when there is no data.
enum class TConditionTone : int { Good = 0, Warning, Critical, NoData };

TUnitCondition UnitConditionOf(const TUpsInfo &rec, bool portOpened);
TConditionTone ToneOf(TUnitCondition condition);

// Whether the record's values are current: the port is open and the unit
// answered its last requests. Anything else shows "no data", never the
// values the record still holds.
bool UnitAnswering(const TUpsInfo &rec, bool portOpened);

// The unit supplies its load from the battery (a battery test on purpose
// does not count), and an overload alarm is active: facts the monitor's
// views and its network services read alike.
bool UnitOnBattery(const TUpsInfo &rec);
bool HasOverloadAlarm(const TUpsInfo &rec);

// The load of the fullest phase, in %.
double FullestLoad(const TUpsInfo &rec);

// The unit's state in words: the operating state while it answers, else
// the link trouble; an online unit on battery, overloaded or with alarms
// says so after its state ("Online · Overload"). A state not yet read gives the
// condition's name.
QString UnitStateText(const TUpsInfo &rec, bool portOpened, quint8 language);

// The condition in a few words, for the filter list ("On battery").
QString ConditionName(TUnitCondition condition, quint8 language);

// Units counted by condition.
struct TSiteCounts {
    int ByCondition[kUnitConditionCount] = {};
    int Total = 0;

    int Of(TUnitCondition condition) const { return ByCondition[static_cast<int>(condition)]; }
    void Add(TUnitCondition condition);
    // Units that are not online.
    int NeedingAttention() const { return Total - Of(TUnitCondition::Online); }
};

// One part of the counts line, with the colour of its condition.
struct TCountPart {
    QString Text;
    TConditionTone Tone = TConditionTone::Good;

    bool operator==(const TCountPart &) const = default;
};

// The counts line of the status bar, "3 on battery · 2 faults · 1 lost ·
// 246 online": every condition that has units, the online ones last.
// Empty when no unit is listed.
std::vector<TCountPart> SiteCountParts(const TSiteCounts &counts, quint8 language);
QString SiteCountsText(const TSiteCounts &counts, quint8 language);

// The time since the last valid reply, "12 s ago", then in minutes, hours
// and days as it grows; "—" when the unit never answered (stamp 0).
QString SinceText(qint64 lastReplyMs, qint64 nowMs, quint8 language);

// What a value field shows for a unit that is not answering.
QString NoDataText();
