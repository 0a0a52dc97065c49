#pragma once

#include "model/VoltageTrend.h"

#include <QChartView>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

// A line graph of three phase voltages: the clock time along the bottom
// ("hh:mm:ss", titled "Time"), a fixed voltage axis 180 to 300 titled "V";
// series "A" red, "B" green, "C" blue, plain lines without marks. Hovering
// a line shows the time of the sample.
class VoltageChart : public QChartView
{
    Q_OBJECT

public:
    // The time axis spans at least this much, about as long as the graph
    // takes to fill at one sample per refresh, so a fresh graph grows from
    // the left instead of stretching two points over the width.
    static constexpr qint64 kMinSpanMs = 80'000;

    explicit VoltageChart(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;

    // Draws the samples of a trend, each at the time it was taken.
    void showTrend(const VoltageTrend &trend);
    const VoltageTrend &trend() const { return m_trend; }

    // One-phase devices: no legend, and the series "B" and "C" not drawn
    // (they still take their points, so the graph restarts as usual).
    void setSinglePhase(bool singlePhase);

    QLineSeries *series(int phase) const { return m_series[phase]; } // 0 = A
    QDateTimeAxis *timeAxis() const { return m_timeAxis; }
    QValueAxis *voltageAxis() const { return m_voltageAxis; }

private:
    void showSampleAt(const QPointF &point, bool hovering);

    VoltageTrend m_trend;
    QLineSeries *m_series[3];
    QDateTimeAxis *m_timeAxis;
    QValueAxis *m_voltageAxis;
};
