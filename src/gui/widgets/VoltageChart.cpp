/*
 * Plots three phase voltages against time in a QChartView. The constructor builds a time axis and
 * a voltage axis, attaches three named line series to both, and connects each series' hover signal
 * to showSampleAt. showTrend keeps a copy of the trend, replaces the points of every series at
 * once and fits the time axis to the samples. showSampleAt searches that stored copy to build the
 * tooltip.
 */
#include "gui/widgets/VoltageChart.h"

#include "model/ValueFormat.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

VoltageChart::VoltageChart(QWidget *parent)
    : QChartView(parent),
      m_timeAxis(new QDateTimeAxis),
      m_voltageAxis(new QValueAxis)
{
    auto *chart = new QChart;
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignRight);

    m_timeAxis->setTitleText(QStringLiteral("Time"));
    m_timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    m_timeAxis->setTickCount(5);
    const QDateTime now = QDateTime::currentDateTime();
    // The initial range spans kMinSpanMs from now, so the empty chart still has a valid time axis.
    m_timeAxis->setRange(now, now.addMSecs(kMinSpanMs));
    // The voltage range is fixed here, and showTrend never changes it.
    m_voltageAxis->setRange(180, 300);
    m_voltageAxis->setTitleText(QStringLiteral("V"));
    m_voltageAxis->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    chart->addAxis(m_voltageAxis, Qt::AlignLeft);

    const struct {
        const char *name;
        QColor colour;
    } phases[] = {{"A", Qt::red}, {"B", QColor(0x00, 0x99, 0x00)}, {"C", Qt::blue}};
    // Series 0, 1 and 2 are phases A, B and C; setSinglePhase relies on this order when it hides 1
    // and 2.
    for (int i = 0; i < 3; ++i) {
        m_series[i] = new QLineSeries;
        m_series[i]->setName(QString::fromLatin1(phases[i].name));
        m_series[i]->setPen(QPen(phases[i].colour, 1.5));
        chart->addSeries(m_series[i]);
        m_series[i]->attachAxis(m_timeAxis);
        m_series[i]->attachAxis(m_voltageAxis);
        connect(m_series[i], &QLineSeries::hovered, this, &VoltageChart::showSampleAt);
    }
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
}

void VoltageChart::setTitle(const QString &title)
{
    chart()->setTitle(title);
}

QString VoltageChart::title() const
{
    return chart()->title();
}

void VoltageChart::showTrend(const VoltageTrend &trend)
{
    m_trend = trend;
    QList<QPointF> points[3];
    for (QList<QPointF> &phase : points)
        phase.reserve(trend.count());
    for (const VoltageTrend::Sample &sample : trend.samples()) {
        // x is the sample time in milliseconds since the epoch, the unit that a series on a
        // QDateTimeAxis is plotted in.
        const double x = static_cast<double>(sample.ms);
        points[0].append(QPointF(x, sample.a));
        points[1].append(QPointF(x, sample.b));
        points[2].append(QPointF(x, sample.c));
    }
    // One replace per series: a redraw, not a point-by-point rebuild.
    for (int phase = 0; phase < 3; ++phase)
        m_series[phase]->replace(points[phase]);

    // An empty trend anchors the time axis at the current time.
    const qint64 first = trend.count() > 0 ? trend.samples().first().ms : QDateTime::currentMSecsSinceEpoch();
    const qint64 last = trend.count() > 0 ? trend.samples().last().ms : first;
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(first),
                         QDateTime::fromMSecsSinceEpoch(std::max(last, first + kMinSpanMs)));
}

void VoltageChart::setSinglePhase(bool singlePhase)
{
    chart()->legend()->setVisible(!singlePhase);
    // Phase A stays visible, whatever the setting.
    m_series[1]->setVisible(!singlePhase);
    m_series[2]->setVisible(!singlePhase);
}

void VoltageChart::showSampleAt(const QPointF &point, bool hovering)
{
    // Leaving a point, or having no stored samples, hides the tooltip; the empty check also keeps
    // min_element from returning end.
    if (!hovering || m_trend.count() == 0) {
        QToolTip::hideText();
        return;
    }
    // The sample nearest in time to the point under the mouse.
    const auto &samples = m_trend.samples();
    // A linear search over all samples; on a tie the earlier sample wins.
    const auto nearest = std::min_element(samples.begin(), samples.end(), [&point](const auto &a, const auto &b) {
        return std::abs(a.ms - point.x()) < std::abs(b.ms - point.x());
    });
    // The tooltip pairs the nearest sample's time text with the hovered point's own y value.
    QToolTip::showText(QCursor::pos(), nearest->time + QStringLiteral("  ") + FormatVoltage(point.y()));
}
