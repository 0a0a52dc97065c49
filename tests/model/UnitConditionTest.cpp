/*
 * Checks how a unit's record and the port state become one condition, a display tone and an
 * answering flag. It also checks which condition wins when a record shows several, how a site's
 * condition counts are totalled and worded in language 0 (English) and language 1 (Chinese), and
 * how the time since a unit's last reply is worded. Each case builds its record with
 * SiteRecords::Fill and then changes single fields, and the later cases expect each Fill to undo
 * the fields changed before it.
 */
#include "model/UnitCondition.h"

#include "support/SiteRecords.h"

#include <gtest/gtest.h>

using SiteRecords::TKind;

TEST(UnitCondition, EachRecordHasOneConditionAndTone)
{
    // Each row gives a record kind, the port state, and the expected condition, tone and answering
    // flag. Epo collapses into Fault and Standby into Other. CommError keeps a Warning tone yet
    // counts as not answering, like Lost.
    const struct { TKind kind; bool portOpened; TUnitCondition condition; TConditionTone tone; bool answering; } cases[] = {
        {TKind::Online, true, TUnitCondition::Online, TConditionTone::Good, true},
        {TKind::Battery, true, TUnitCondition::OnBattery, TConditionTone::Warning, true},
        {TKind::Fault, true, TUnitCondition::Fault, TConditionTone::Critical, true},
        {TKind::Epo, true, TUnitCondition::Fault, TConditionTone::Critical, true},
        {TKind::Overload, true, TUnitCondition::Overload, TConditionTone::Warning, true},
        {TKind::Alarm, true, TUnitCondition::Alarm, TConditionTone::Warning, true},
        {TKind::Lost, true, TUnitCondition::Lost, TConditionTone::NoData, false},
        {TKind::CommError, true, TUnitCondition::CommError, TConditionTone::Warning, false},
        {TKind::Bypass, true, TUnitCondition::Bypass, TConditionTone::Warning, true},
        {TKind::Standby, true, TUnitCondition::Other, TConditionTone::Warning, true},
        // Nothing is polled while the port is closed: every unit is lost,
        // whatever its record last said.
        {TKind::Fault, false, TUnitCondition::Lost, TConditionTone::NoData, false},
        {TKind::Online, false, TUnitCondition::Lost, TConditionTone::NoData, false},
    };
    for (const auto &c : cases) {
        // A fresh record for each row, so no field carries over from the previous kind.
        TUpsInfo rec;
        SiteRecords::Fill(rec, c.kind);
        const TUnitCondition condition = UnitConditionOf(rec, c.portOpened);
        // The kind and port state are streamed so that a failure names its row.
        EXPECT_EQ(condition, c.condition) << int(c.kind) << " port " << c.portOpened;
        EXPECT_EQ(ToneOf(condition), c.tone) << int(c.kind);
        EXPECT_EQ(UnitAnswering(rec, c.portOpened), c.answering) << int(c.kind);
    }
}

TEST(UnitCondition, TheMostPressingConditionWins)
{
    // A fault on battery is a fault; an overloaded unit on battery is on
    // battery; a battery test on purpose is no trouble; the maintenance
    // bypass counts as an alarm, as in the tree.
    TUpsInfo rec;
    SiteRecords::Fill(rec, TKind::Battery);
    // A fault state on a battery record outranks OnBattery.
    rec.State = kStateFault;
    EXPECT_EQ(UnitConditionOf(rec, true), TUnitCondition::Fault);
    SiteRecords::Fill(rec, TKind::Battery);
    // A load of 130 on battery still reads OnBattery, so battery outranks overload.
    rec.LoadPercent[0] = 130;
    EXPECT_EQ(UnitConditionOf(rec, true), TUnitCondition::OnBattery);
    SiteRecords::Fill(rec, TKind::Online);
    // With the self-test state, even InputSupply 2 leaves the unit Online.
    rec.State = kStateBattSelfTest;
    rec.InputSupply = 2;
    EXPECT_EQ(UnitConditionOf(rec, true), TUnitCondition::Online);
    SiteRecords::Fill(rec, TKind::Online);
    rec.State = kStateMaintBypass;
    EXPECT_EQ(UnitConditionOf(rec, true), TUnitCondition::Alarm);
    // Exactly full is not overloaded; an overload alarm is, whatever the load.
    SiteRecords::Fill(rec, TKind::Online);
    // A load of exactly 100 is not above the limit, so the unit stays Online.
    rec.LoadPercent[2] = 100.0;
    EXPECT_EQ(UnitConditionOf(rec, true), TUnitCondition::Online);
    // With one listed alarm and the load still at 100, the condition becomes Overload, so the
    // alarm alone decides it.
    rec.AlarmCount = 1;
    rec.AlarmList[0] = 121;
    EXPECT_EQ(UnitConditionOf(rec, true), TUnitCondition::Overload);
}

TEST(UnitCondition, CountsLineInBothLanguages)
{
    TSiteCounts counts;
    for (int i = 0; i < 3; ++i)
        counts.Add(TUnitCondition::OnBattery);
    for (int i = 0; i < 2; ++i)
        counts.Add(TUnitCondition::Fault);
    counts.Add(TUnitCondition::Lost);
    for (int i = 0; i < 246; ++i)
        counts.Add(TUnitCondition::Online);
    // The total is 3 + 2 + 1 + 246 = 252.
    EXPECT_EQ(counts.Total, 252);
    // Six units need attention: 3 on battery, 2 faults and 1 lost, with the online ones left out.
    EXPECT_EQ(counts.NeedingAttention(), 6);
    EXPECT_EQ(SiteCountsText(counts, 0), QString::fromUtf8("3 on battery · 2 faults · 1 lost · 246 online"));
    EXPECT_EQ(SiteCountsText(counts, 1),
              QString::fromUtf8("电池供电 3 台 · 故障 2 台 · 通讯中断 1 台 · 正常 246 台"));

    const std::vector<TCountPart> parts = SiteCountParts(counts, 0);
    // Only the four conditions that were added get a part, and each part carries the tone ToneOf
    // gives its condition.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].Tone, TConditionTone::Warning);
    EXPECT_EQ(parts[1].Tone, TConditionTone::Critical);
    EXPECT_EQ(parts[2].Tone, TConditionTone::NoData);
    EXPECT_EQ(parts[3].Tone, TConditionTone::Good);

    // Only some wordings change with the count: "fault" becomes "faults" for 2 and "comm error"
    // gets an s for 3. "overloaded", "with alarms", "on bypass" and "online" stay the same.
    const struct { TUnitCondition condition; int n; const char *text; } singles[] = {
        {TUnitCondition::Fault, 1, "1 fault"},
        {TUnitCondition::Overload, 2, "2 overloaded"},
        {TUnitCondition::Alarm, 4, "4 with alarms"},
        {TUnitCondition::CommError, 1, "1 comm error"},
        {TUnitCondition::CommError, 3, "3 comm errors"},
        {TUnitCondition::Bypass, 1, "1 on bypass"},
        {TUnitCondition::Online, 252, "252 online"},
    };
    for (const auto &s : singles) {
        TSiteCounts one;
        for (int i = 0; i < s.n; ++i)
            one.Add(s.condition);
        EXPECT_EQ(SiteCountsText(one, 0), QString::fromUtf8(s.text));
    }
    // Empty counts give an empty string, not "0 online".
    EXPECT_EQ(SiteCountsText(TSiteCounts{}, 0), QString());
}

TEST(UnitCondition, TimeSinceTheLastReply)
{
    // Times are milliseconds since the epoch. The parts are truncated: 119 999 ms is "119 s", and
    // 120 000 ms switches to minutes. 7 199 000 ms is "119 min", 7 200 000 ms switches to hours,
    // and 48 h reads "2 d". A last reply after now reads 0 s, and 0 means never, shown as a dash
    // in both languages.
    const qint64 now = 1'800'000'000'000;
    const struct { qint64 last; quint8 language; const char *text; } cases[] = {
        {now - 3'400, 0, "3 s ago"},
        {now, 0, "0 s ago"},
        {now + 5'000, 0, "0 s ago"}, // the clock was set back
        {now - 119'999, 0, "119 s ago"},
        {now - 120'000, 0, "2 min ago"},
        {now - 7'199'000, 0, "119 min ago"},
        {now - 7'200'000, 0, "2 h ago"},
        {now - 48 * 3'600'000LL, 0, "2 d ago"},
        {now - 42'000, 1, "42秒前"},
        {now - 600'000, 1, "10分钟前"},
        {now - 3 * 3'600'000LL, 1, "3小时前"},
        {now - 5 * 86'400'000LL, 1, "5天前"},
        {0, 0, "—"}, // never answered
        {0, 1, "—"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SinceText(c.last, now, c.language), QString::fromUtf8(c.text)) << c.last;
}
