/*
 * Checks VoltageTrend, a list of three-phase samples with a time label, which empties itself on
 * its kRestartCount-th append. Also checks UnitVoltageHistory, which keeps an input and an output
 * trend for each unit address.
 */
#include "model/VoltageTrend.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(VoltageTrend, StartsOverWhenItReachesOneHundredTwentySamples)
{
    VoltageTrend trend;
    // The first kRestartCount − 1 appends (119) return false and are kept.
    for (int i = 1; i < VoltageTrend::kRestartCount; ++i)
        EXPECT_FALSE(trend.append({220.0, 221.0, 222.0, QStringLiteral("10:00:00")})) << i;
    EXPECT_EQ(trend.count(), 119);

    // The 120th append returns true and leaves the list empty, so the sample that triggered the
    // restart is not kept.
    EXPECT_TRUE(trend.append({230.0, 231.0, 232.0, QStringLiteral("10:00:01")}));
    EXPECT_EQ(trend.count(), 0);

    EXPECT_FALSE(trend.append({240.0, 241.0, 242.0, QStringLiteral("10:00:02")}));
    ASSERT_EQ(trend.count(), 1);
    EXPECT_EQ(trend.samples()[0].a, 240.0);
    EXPECT_EQ(trend.samples()[0].time, QStringLiteral("10:00:02"));
}

TEST(UnitVoltageHistory, EachUnitKeepsItsOwnGraphs)
{
    UnitVoltageHistory history;
    const double in5[3] = {221, 222, 223};
    const double out5[3] = {220, 0, 0};
    const double in9[3] = {190, 191, 192};
    const double out9[3] = {230, 0, 0};
    // The label is the local time of the sample: t0 is 10:00:00. Samples 660 ms apart give t0 +
    // 1320 ms for the third.
    const qint64 t0 = QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < 3; ++i)
        history.record(5, in5, out5, t0 + i * 660);
    history.record(9, in9, out9, t0 + 5'000);
    // Address 253 is dropped, and the unknown addresses 7 and −1 read as empty trends.
    history.record(253, in9, out9, t0); // no such address: ignored

    ASSERT_EQ(history.of(5).input.count(), 3);
    EXPECT_EQ(history.of(5).input.samples()[2].ms, t0 + 1320);
    EXPECT_EQ(history.of(5).input.samples()[0].time, QStringLiteral("10:00:00"));
    EXPECT_EQ(history.of(5).output.samples()[1].a, 220.0);
    ASSERT_EQ(history.of(9).input.count(), 1);
    EXPECT_EQ(history.of(9).input.samples()[0].c, 192.0);
    EXPECT_EQ(history.of(9).output.samples()[0].a, 230.0);
    EXPECT_EQ(history.of(7).input.count(), 0);
    EXPECT_EQ(history.of(-1).input.count(), 0);

    // Each unit starts over on its own count.
    for (int i = 3; i < VoltageTrend::kRestartCount; ++i)
        history.record(5, in5, out5, t0 + i * 660);
    EXPECT_EQ(history.of(5).input.count(), 0);
    EXPECT_EQ(history.of(9).input.count(), 1);
}
