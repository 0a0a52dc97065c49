/*
 * Works out what each unit needs from its status record, then gives that condition a colour, a
 * name in Chinese or English, a place in the site counts line and a time-since text.
 * UnitConditionOf tests the link first, then the state, battery, load and alarms, and the first
 * test that matches decides. ToneOf, ConditionName and SiteCountParts all read the kWords table,
 * whose row order sets the order of the counts line. UnitStateText adds the condition name to the
 * device status text when the state alone would not show it.
 */
#include "model/UnitCondition.h"

#include "model/DeviceNodeLook.h"
#include "model/TUpsInfo.h"
#include "model/TextLanguage.h"
#include "model/UpsInfoRules.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace {

// Overload alarms of the three protocol families (Modbus and YD/T words,
// ROrizu items); the NUT server's OVER reads the same codes (a test holds
// the two lists together).
constexpr std::initializer_list<qint32> kOverloadAlarms = {51, 52, 119, 120, 121};

// Only the first AlarmCount entries are searched, capped at kAlarmListSize so a count above 80
// stays inside the array; entries past the count are not searched.
bool HasAlarm(const TUpsInfo &rec, std::initializer_list<qint32> codes)
{
    const auto end = rec.AlarmList.begin() + std::min<int>(rec.AlarmCount, kAlarmListSize);
    return std::any_of(rec.AlarmList.begin(), end, [codes](qint32 code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    });
}

// English has a singular and a plural count text because the plural is not always the singular
// plus "s" ("1 fault", "2 faults"); Chinese uses one form.
struct TConditionWords {
    TUnitCondition Condition;
    const char *NameZh;
    const char *NameEn;
    const char *CountZh;     // %1 is the number of units
    const char *CountEn;     // one unit
    const char *CountEnMany; // more than one
};

// In the order of the counts line: what is on battery first, as the site
// reads it at a glance, the online units last.
const TConditionWords kWords[kUnitConditionCount] = {
    {TUnitCondition::OnBattery, "电池供电", "On battery", "电池供电 %1 台", "%1 on battery", "%1 on battery"},
    {TUnitCondition::Fault, "故障", "Fault", "故障 %1 台", "%1 fault", "%1 faults"},
    {TUnitCondition::Overload, "过载", "Overload", "过载 %1 台", "%1 overloaded", "%1 overloaded"},
    {TUnitCondition::Alarm, "告警", "Alarm", "告警 %1 台", "%1 with alarms", "%1 with alarms"},
    {TUnitCondition::Lost, "通讯中断", "Communication lost", "通讯中断 %1 台", "%1 lost", "%1 lost"},
    {TUnitCondition::CommError, "通讯异常", "Communication error", "通讯异常 %1 台", "%1 comm error",
     "%1 comm errors"},
    {TUnitCondition::Bypass, "旁路", "Bypass", "旁路 %1 台", "%1 on bypass", "%1 on bypass"},
    {TUnitCondition::Other, "其他", "Other", "其他 %1 台", "%1 other", "%1 other"},
    {TUnitCondition::Online, "正常", "Online", "正常 %1 台", "%1 online", "%1 online"},
};

// Linear search of the nine rows; a condition not found gets the last row, Online.
const TConditionWords &WordsOf(TUnitCondition condition)
{
    for (const TConditionWords &words : kWords)
        if (words.Condition == condition)
            return words;
    return kWords[kUnitConditionCount - 1];
}

} // namespace

// InputSupply 2 (battery) counts only while neither the self-test state nor BattTestFlag marks a
// test; with InputSupply 2 and State kStateBattSelfTest the result is false.
bool UnitOnBattery(const TUpsInfo &rec)
{
    // A battery test runs on the battery on purpose, with the mains there.
    return rec.State == kStateBattery
           || (rec.InputSupply == 2 && rec.State != kStateBattSelfTest && rec.BattTestFlag == 0);
}

bool HasOverloadAlarm(const TUpsInfo &rec)
{
    return HasAlarm(rec, kOverloadAlarms);
}

bool UnitAnswering(const TUpsInfo &rec, bool portOpened)
{
    return portOpened && rec.LinkState == kLinkOnline;
}

double FullestLoad(const TUpsInfo &rec)
{
    return std::max({rec.LoadPercent[0], rec.LoadPercent[1], rec.LoadPercent[2]});
}

// The link is tested before anything else, so the state and alarms a lost or failing unit still
// holds never decide its condition. A unit at 105 % load with three alarms is Overload, not Alarm;
// the maintenance bypass with no alarms is Alarm; State -1 with no alarms ends in Other.
TUnitCondition UnitConditionOf(const TUpsInfo &rec, bool portOpened)
{
    if (!portOpened || rec.LinkState == kLinkLost)
        return TUnitCondition::Lost;
    if (rec.LinkState == kLinkError)
        return TUnitCondition::CommError;
    if (rec.State == kStateFault || rec.State == kStateEpo)
        return TUnitCondition::Fault;
    if (UnitOnBattery(rec))
        return TUnitCondition::OnBattery;
    // Strictly above 100, so a phase at exactly 100 % is not an overload.
    if (FullestLoad(rec) > 100.0 || HasOverloadAlarm(rec))
        return TUnitCondition::Overload;
    if (rec.AlarmCount > 0 || rec.State == kStateMaintBypass)
        return TUnitCondition::Alarm;
    switch (rec.State) {
    case kStateBypass: return TUnitCondition::Bypass;
    case kStateOnline:
    case kStateEco:
    case kStateBattSelfTest: return TUnitCondition::Online;
    default: return TUnitCondition::Other;
    }
}

// CommError, Bypass, Other and the alarm conditions all share Warning; only Lost is grey.
TConditionTone ToneOf(TUnitCondition condition)
{
    switch (condition) {
    case TUnitCondition::Fault: return TConditionTone::Critical;
    case TUnitCondition::Lost: return TConditionTone::NoData;
    case TUnitCondition::Online: return TConditionTone::Good;
    default: return TConditionTone::Warning;
    }
}

QString ConditionName(TUnitCondition condition, quint8 language)
{
    const TConditionWords &words = WordsOf(condition);
    return LanguageText(IsChineseLanguage(language), words.NameZh, words.NameEn);
}

QString UnitStateText(const TUpsInfo &rec, bool portOpened, quint8 language)
{
    const TUnitCondition condition = UnitConditionOf(rec, portOpened);
    QString text = DeviceStatusText(rec, portOpened, language);
    // The empty text is taken as no state read yet, so the condition name stands in for it.
    if (text.isEmpty())
        return ConditionName(condition, language);
    // The state alone hides why an online unit wants a look.
    const bool stateSaysIt = (condition == TUnitCondition::OnBattery && rec.State == kStateBattery)
                             || (condition == TUnitCondition::Alarm && rec.State == kStateMaintBypass);
    // A unit in the online state with an overload alarm shows "Online · Overload"; a unit whose
    // state is battery already says so and gets nothing added.
    if ((condition == TUnitCondition::OnBattery || condition == TUnitCondition::Overload
         || condition == TUnitCondition::Alarm)
        && !stateSaysIt)
        text += QStringLiteral(" · ") + ConditionName(condition, language);
    return text;
}

void TSiteCounts::Add(TUnitCondition condition)
{
    // The enum value is the index, so the condition must be one of the nine values.
    ++ByCondition[static_cast<int>(condition)];
    ++Total;
}

std::vector<TCountPart> SiteCountParts(const TSiteCounts &counts, quint8 language)
{
    const bool zh = IsChineseLanguage(language);
    std::vector<TCountPart> parts;
    // Conditions with no units are skipped, so counts with no units give an empty list.
    for (const TConditionWords &words : kWords) {
        const int n = counts.Of(words.Condition);
        if (n == 0)
            continue;
        // For two faults in English this gives "2 faults"; for one, "1 fault".
        const QString text = LanguageText(zh, words.CountZh, n == 1 ? words.CountEn : words.CountEnMany).arg(n);
        parts.push_back({text, ToneOf(words.Condition)});
    }
    return parts;
}

QString SiteCountsText(const TSiteCounts &counts, quint8 language)
{
    QStringList texts;
    for (const TCountPart &part : SiteCountParts(counts, language))
        texts << part.Text;
    return texts.join(QStringLiteral(" · "));
}

QString SinceText(qint64 lastReplyMs, qint64 nowMs, quint8 language)
{
    if (lastReplyMs <= 0)
        return NoDataText();
    // A clock set back shows the reply as just now rather than in the future.
    const qint64 seconds = std::max<qint64>(0, (nowMs - lastReplyMs) / 1000);
    const bool zh = IsChineseLanguage(language);
    // Each unit is used up to twice the next: 7,200,000 ms gives 7200 s, which is not below 7200,
    // so it shows "2 h ago"; 119 s stays "119 s ago".
    if (seconds < 120)
        return LanguageText(zh, "%1秒前", "%1 s ago").arg(seconds);
    if (seconds < 120 * 60)
        return LanguageText(zh, "%1分钟前", "%1 min ago").arg(seconds / 60);
    if (seconds < 48 * 3600)
        return LanguageText(zh, "%1小时前", "%1 h ago").arg(seconds / 3600);
    return LanguageText(zh, "%1天前", "%1 d ago").arg(seconds / 86400);
}

QString NoDataText()
{
    return QStringLiteral("—");
}
