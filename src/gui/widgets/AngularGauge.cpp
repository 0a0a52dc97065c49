/*
 * Draws a round dial on a 200 by 200 design square, which paintEvent scales to the shorter widget
 * side and centres. The face, bands, ticks with labels, the optional caption and the needle are
 * painted in that order, so the needle and hub end up on top. Each setter except setScale repaints
 * only when the stored value changes, and the paint helpers read nothing but that stored state. A
 * non-empty no-data text switches the bands, the caption and the needle to their inactive look.
 */
#include "gui/widgets/AngularGauge.h"

#include "gui/widgets/WidgetPalette.h"
#include "model/ValueFormat.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDesignSide = 200.0;
constexpr QPointF kCentre(100.0, 100.0);
constexpr double kStartDegrees = 225.0; // the minimum, lower left
constexpr double kSweepDegrees = 270.0; // clockwise up to the lower right
constexpr int kMinorPerMajor = 5;

constexpr double kBezelRadius = 99.0;
constexpr double kFaceRadius = 93.0;
constexpr double kBandRadius = 81.0;
constexpr double kBandWidth = 7.0;
constexpr double kTickOuter = 86.0;
constexpr double kMajorTickInner = 72.0;
constexpr double kMinorTickInner = 79.0;
constexpr double kLabelRadius = 60.0;
constexpr double kNeedleLength = 80.0;

// Maps a scale fraction to degrees counter-clockwise from +x: 0 gives 225 (lower left), 0.5 gives
// 90 (straight up) and 1 gives -45 (lower right).
double AngleFor(double fraction)
{
    return kStartDegrees - kSweepDegrees * fraction;
}

QPointF PointAt(double radius, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    // Screen y grows downward, so the sine is negated: radius 60 at 90 degrees lands at (100, 40),
    // above the centre.
    return kCentre + QPointF(radius * std::cos(radians), -radius * std::sin(radians));
}

QRectF CircleRect(double radius)
{
    return QRectF(kCentre.x() - radius, kCentre.y() - radius, 2 * radius, 2 * radius);
}

QString TickLabel(double value)
{
    // Whole values print with 0 places and all others with 1.
    return FormatFixed(value, value == std::round(value) ? 0 : 1);
}

bool SameValue(double a, double b)
{
    // NaN never equals itself, so without the isnan check a repeated NaN would trigger a repaint
    // every time.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

AngularGauge::AngularGauge(QWidget *parent)
    : QWidget(parent),
      m_scale{0.0, 300.0, 6, {}},
      m_value(0.0)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets layouts keep the dial square, together with heightForWidth returning
    // the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AngularGauge::setScale(const GaugeScale &scale)
{
    m_scale = scale;
    update();
}

void AngularGauge::setValue(double value)
{
    if (SameValue(value, m_value))
        return;
    m_value = value;
    update();
}

void AngularGauge::setUnit(const QString &unit)
{
    if (unit == m_unit)
        return;
    m_unit = unit;
    update();
}

void AngularGauge::setDecimals(int decimals)
{
    // Clamping comes before the comparison: setDecimals(9) stores 6, so a later setDecimals(7)
    // changes nothing.
    decimals = std::clamp(decimals, 0, 6);
    if (decimals == m_decimals)
        return;
    m_decimals = decimals;
    update();
}

void AngularGauge::setCaptionVisible(bool visible)
{
    if (visible == m_captionVisible)
        return;
    m_captionVisible = visible;
    update();
}

QString AngularGauge::captionText() const
{
    const QString number = FormatFixed(m_value, m_decimals);
    return m_unit.isEmpty() ? number : number + QLatin1Char(' ') + m_unit;
}

QSize AngularGauge::sizeHint() const
{
    // At least 160 pixels, and more with larger fonts: a 20-pixel line height gives 200.
    const int side = std::max(160, fontMetrics().height() * 10);
    return QSize(side, side);
}

QSize AngularGauge::minimumSizeHint() const
{
    return QSize(80, 80);
}

void AngularGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Fits the design square to the shorter side and centres it. A 300 by 200 widget gets side
    // 200, an x offset of 50 and a scale of 1.
    const double side = std::min(width(), height());
    painter.translate((width() - side) / 2.0, (height() - side) / 2.0);
    painter.scale(side / kDesignSide, side / kDesignSide);

    paintFace(painter);
    paintBands(painter);
    paintTicks(painter);
    // The no-data text is drawn even when the caption is hidden.
    if (m_captionVisible || !m_noDataText.isEmpty())
        paintCaption(painter);
    paintNeedle(painter);
}

void AngularGauge::setNoDataText(const QString &text)
{
    if (text == m_noDataText)
        return;
    m_noDataText = text;
    update();
}

void AngularGauge::paintFace(QPainter &painter) const
{
    QLinearGradient bezel(0, 0, 0, kDesignSide);
    bezel.setColorAt(0.0, QColor(0x8C, 0x95, 0xA0));
    bezel.setColorAt(1.0, QColor(0x3E, 0x45, 0x4E));
    painter.setPen(Qt::NoPen);
    painter.setBrush(bezel);
    painter.drawEllipse(CircleRect(kBezelRadius));

    QRadialGradient face(kCentre - QPointF(0, 30), kFaceRadius * 1.3);
    face.setColorAt(0.0, Qt::white);
    face.setColorAt(1.0, QColor(0xE3, 0xE7, 0xEC));
    painter.setBrush(face);
    painter.drawEllipse(CircleRect(kFaceRadius));
}

void AngularGauge::paintBands(QPainter &painter) const
{
    const QRectF arcRect = CircleRect(kBandRadius);
    for (const GaugeBand &band : m_scale.bands) {
        const double from = ScaleFraction(m_scale, band.from);
        const double to = ScaleFraction(m_scale, band.to);
        // A band of zero or reversed extent draws nothing.
        if (to <= from)
            continue;
        const QColor colour = m_noDataText.isEmpty() ? WidgetPalette::Band(band.colour) : WidgetPalette::Inactive();
        painter.setPen(QPen(colour, kBandWidth, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        // drawArc takes sixteenths of a degree, and a negative span runs clockwise like the
        // needle. A band over fractions 0.5 to 1 starts at 1440 with a span of -2160.
        const int start = qRound(AngleFor(from) * 16);
        const int span = qRound(-kSweepDegrees * (to - from) * 16);
        painter.drawArc(arcRect, start, span);
    }
}

void AngularGauge::paintTicks(QPainter &painter) const
{
    // At least two majors keep the divisions below from dividing by zero. With 6 majors there are
    // 25 intervals, drawn as 26 tick lines.
    const int majors = std::max(m_scale.majorTicks, 2);
    const int intervals = (majors - 1) * kMinorPerMajor;
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i <= intervals; ++i) {
        // Every fifth tick is a major: it is longer and thicker.
        const bool major = i % kMinorPerMajor == 0;
        const double degrees = AngleFor(static_cast<double>(i) / intervals);
        painter.setPen(QPen(WidgetPalette::Ink(), major ? 2.0 : 1.0, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(PointAt(major ? kMajorTickInner : kMinorTickInner, degrees),
                         PointAt(kTickOuter, degrees));
    }

    QFont labelFont = font();
    labelFont.setPixelSize(15);
    painter.setFont(labelFont);
    painter.setPen(WidgetPalette::Ink());
    for (int i = 0; i < majors; ++i) {
        const double degrees = AngleFor(static_cast<double>(i) / (majors - 1));
        const QPointF at = PointAt(kLabelRadius, degrees);
        // The label sits in a 40 by 18 box in design units, centred on its point at kLabelRadius.
        const QRectF box(at.x() - 20, at.y() - 9, 40, 18);
        painter.drawText(box, Qt::AlignCenter, TickLabel(MajorTickValue(m_scale, i)));
    }
}

void AngularGauge::paintCaption(QPainter &painter) const
{
    QFont captionFont = font();
    captionFont.setPixelSize(16);
    captionFont.setBold(true);
    painter.setFont(captionFont);
    const QString text = m_noDataText.isEmpty() ? captionText() : m_noDataText;
    const double textWidth = QFontMetricsF(captionFont).horizontalAdvance(text);
    // The box is the text width plus 14, held between 64 and 120: text 30 units wide gets 64, text
    // 80 units wide gets 94.
    const double boxWidth = std::clamp(textWidth + 14.0, 64.0, 120.0);
    // The top at 146 puts the box below the hub, in the open gap at the bottom of the dial.
    const QRectF box(kCentre.x() - boxWidth / 2, 146, boxWidth, 24);

    painter.setPen(QPen(QColor(0xB5, 0xBC, 0xC5), 1.0));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 5, 5);
    painter.setPen(m_noDataText.isEmpty() ? WidgetPalette::Ink() : WidgetPalette::Inactive().darker(130));
    painter.drawText(box, Qt::AlignCenter, text);
}

void AngularGauge::paintNeedle(QPainter &painter) const
{
    const bool noData = !m_noDataText.isEmpty();
    // With no data the needle rests at fraction 0, the start of the scale.
    const double degrees = AngleFor(noData ? 0.0 : ScaleFraction(m_scale, m_value));
    painter.save();
    painter.translate(kCentre);
    // A positive Qt rotation turns clockwise on screen, so the counter-clockwise angle is negated.
    painter.rotate(-degrees);

    // Drawn pointing along +x, then turned to its angle.
    QPainterPath needle;
    // The tail reaches 14 units behind the pivot, so the hub drawn afterwards covers the joint.
    needle.moveTo(-14, -3.5);
    needle.lineTo(kNeedleLength, -0.8);
    needle.lineTo(kNeedleLength, 0.8);
    needle.lineTo(-14, 3.5);
    needle.closeSubpath();
    painter.setPen(QPen(noData ? QColor(0x6E, 0x77, 0x81) : QColor(0x8E, 0x1B, 0x14), 0.8));
    painter.setBrush(noData ? QColor(0xB4, 0xBB, 0xC3) : QColor(0xD9, 0x36, 0x2B));
    painter.drawPath(needle);
    painter.restore();

    QRadialGradient hub(kCentre - QPointF(2.5, 2.5), 10);
    hub.setColorAt(0.0, QColor(0x9A, 0xA3, 0xAE));
    hub.setColorAt(1.0, QColor(0x2B, 0x30, 0x38));
    painter.setPen(Qt::NoPen);
    painter.setBrush(hub);
    // The hub is drawn after restore, in unrotated design coordinates, on top of the needle.
    painter.drawEllipse(CircleRect(8.0));
}
