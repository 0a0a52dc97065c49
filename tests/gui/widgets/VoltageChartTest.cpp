/*
 * Checks that VoltageChart shows a clock-time axis, a voltage axis fixed at 180 to 300 V, and
 * three named, coloured phase series with no point markers. It also checks that showTrend places
 * each sample at its millisecond timestamp. The time axis spans at least kMinSpanMs from the first
 * sample, or runs to the last sample when that is later. Single-phase mode hides the legend and
 * two series but still fills them.
 */
#include "gui/widgets/VoltageChart.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>

namespace {

// Fixed epoch-millisecond base for every sample, so expected x values are simply kStart + i *
// stepMs.
const qint64 kStart = QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)).toMSecsSinceEpoch();

// Phase A cycles a, a + 1, a + 2 through i % 3, while B and C stay at 221 and 222. The time text
// is the same on every sample, so any spread along the axis must come from the millisecond field.
VoltageTrend TrendOf(int samples, qint64 stepMs, double a = 220.0)
{
    VoltageTrend trend;
    for (int i = 0; i < samples; ++i)
        trend.append({a + i % 3, 221.0, 222.0, QStringLiteral("10:00:00"), kStart + i * stepMs});
    return trend;
}

} // namespace

TEST(VoltageChart, ClockTimeAxisFixedVoltageAxisAndColouredPhaseSeries)
{
    VoltageChart chart;
    EXPECT_EQ(chart.timeAxis()->titleText(), QStringLiteral("Time"));
    EXPECT_EQ(chart.timeAxis()->format(), QStringLiteral("hh:mm:ss"));
    EXPECT_EQ(chart.voltageAxis()->min(), 180);
    EXPECT_EQ(chart.voltageAxis()->max(), 300);
    EXPECT_EQ(chart.voltageAxis()->titleText(), QStringLiteral("V"));

    const char *names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chart.series(i)->name(), QString::fromLatin1(names[i]));
        EXPECT_FALSE(chart.series(i)->pointsVisible()) << names[i];
    }
    EXPECT_EQ(chart.series(0)->pen().color(), QColor(Qt::red));
    EXPECT_EQ(chart.series(2)->pen().color(), QColor(Qt::blue));
    // Green is checked by hue alone, so any shade with hue 120 passes.
    EXPECT_EQ(chart.series(1)->pen().color().hue(), 120);

    // The voltage axis stays put whatever the values.
    VoltageTrend wild;
    wild.append({400.0, 100.0, 230.0, QStringLiteral("12:00:00"), kStart});
    chart.showTrend(wild);
    EXPECT_EQ(chart.voltageAxis()->max(), 300);
}

TEST(VoltageChart, PointsSitAtTheirClockTime)
{
    VoltageChart chart;
    // A fresh graph spans the minimum from its first sample.
    chart.showTrend(TrendOf(3, 660));
    ASSERT_EQ(chart.series(0)->count(), 3);
    // Sample 1 has A = 220 + 1 % 3 = 221 and sits 660 ms after kStart.
    EXPECT_EQ(chart.series(0)->at(1), QPointF(double(kStart + 660), 221.0));
    EXPECT_EQ(chart.series(2)->at(2), QPointF(double(kStart + 1320), 222.0));
    EXPECT_EQ(chart.timeAxis()->min().toMSecsSinceEpoch(), kStart);
    EXPECT_EQ(chart.timeAxis()->max().toMSecsSinceEpoch(), kStart + VoltageChart::kMinSpanMs);

    // A longer history stretches the axis to its last sample, gaps included.
    chart.showTrend(TrendOf(100, 2'000));
    EXPECT_EQ(chart.series(1)->count(), 100);
    // The last of 100 samples 2000 ms apart lies 99 * 2000 = 198000 ms after kStart.
    EXPECT_EQ(chart.timeAxis()->max().toMSecsSinceEpoch(), kStart + 99 * 2'000);

    // An empty trend clears the lines.
    chart.showTrend(VoltageTrend());
    EXPECT_EQ(chart.series(0)->count(), 0);
}

TEST(VoltageChart, SinglePhaseStillFeedsTheHiddenSeries)
{
    VoltageChart chart;
    chart.setSinglePhase(true);
    EXPECT_FALSE(chart.chart()->legend()->isVisible());
    EXPECT_TRUE(chart.series(0)->isVisible());
    EXPECT_FALSE(chart.series(1)->isVisible());
    EXPECT_FALSE(chart.series(2)->isVisible());

    chart.showTrend(TrendOf(1, 660));
    // The hidden C series still holds the one sample, so showTrend fills every series whether or
    // not it is visible.
    EXPECT_EQ(chart.series(2)->count(), 1);
}
