/*
 * Paints the 16 by 16 device-tree icons through PaintedIcon with small painter routines.
 * Icon(icon) draws either the child page or a cabinet whose body and lamp follow the tree icon.
 * Icon(icon, condition) replaces this with a picture for battery, fault, overload or lost, and
 * falls back to Icon(icon) for any other condition. A child node never gets a condition picture.
 */
#include "gui/widgets/TreeIcons.h"

#include "gui/widgets/PaintedIcon.h"
#include "gui/widgets/WidgetPalette.h"

#include <QPainter>
#include <QPainterPath>

namespace TreeIcons {

namespace {

constexpr int kSize = 16;

QColor LampColour(TTreeIcon icon)
{
    // Online and alarm get lamp colours of their own; offline and any other icon share the
    // default.
    switch (icon) {
    case kIconOnline: return WidgetPalette::LampGreen();
    case kIconAlarm: return QColor(0xF5, 0x9E, 0x0B);
    default: return QColor(0x8A, 0x93, 0x9D);
    }
}

void PaintCabinet(QPainter &p, TTreeIcon icon)
{
    // Only kIconOffline gets the second body colour; every other icon uses the first.
    const QColor body = icon == kIconOffline ? QColor(0x9A, 0xA4, 0xAE) : QColor(0x3A, 0x4C, 0x5F);
    p.setPen(QPen(body.darker(140), 0.8));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 1.5, 9, 13), 1.5, 1.5);
    // Vent slots of the front panel.
    p.setPen(QPen(QColor(0xE6, 0xEB, 0xF0), 0.9));
    for (double y : {4.5, 6.5, 8.5})
        p.drawLine(QPointF(4.5, y), QPointF(9.5, y));
    // The lamp sits on the corner, large enough to read at a glance.
    const QColor lamp = LampColour(icon);
    p.setPen(QPen(lamp.darker(160), 0.8));
    p.setBrush(lamp);
    // The lamp is centred on the cabinet's right edge at (11.5, 11.5), so it overlaps the
    // lower-right corner.
    p.drawEllipse(QPointF(11.5, 11.5), 3.6, 3.6);
    // The alarm lamp carries an exclamation mark: a stroke from y 9.6 to 11.9 and a dot at 13.4,
    // all inside the 3.6-unit lamp.
    if (icon == kIconAlarm) {
        p.setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11.5, 9.6), QPointF(11.5, 11.9));
        p.drawPoint(QPointF(11.5, 13.4));
    }
}

void PaintChild(QPainter &p)
{
    p.setPen(QPen(QColor(0x1F, 0x7A, 0x8C), 0.9));
    p.setBrush(QColor(0xEA, 0xF5, 0xF7));
    QPainterPath page;
    // The page outline has its top-right corner cut diagonally from (10, 2.5) to (12.5, 5).
    page.moveTo(3.5, 2.5);
    page.lineTo(10, 2.5);
    page.lineTo(12.5, 5);
    page.lineTo(12.5, 13.5);
    page.lineTo(3.5, 13.5);
    page.closeSubpath();
    p.drawPath(page);
    p.setPen(QPen(QColor(0x1F, 0x7A, 0x8C), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A short zigzag line is drawn across the page.
    QPainterPath trace;
    trace.moveTo(5, 10.5);
    trace.lineTo(7, 8);
    trace.lineTo(8.5, 9.5);
    trace.lineTo(11, 6);
    p.drawPath(trace);
}

// A battery lying down, a third full, on an amber ground.
void PaintBattery(QPainter &p)
{
    const QColor amber(0xF5, 0x9E, 0x0B);
    p.setPen(QPen(amber.darker(170), 1.0));
    p.setBrush(QColor(0xFF, 0xF4, 0xDD));
    p.drawRoundedRect(QRectF(1.5, 4.5, 11.5, 7), 1.2, 1.2);
    p.setBrush(amber.darker(170));
    p.setPen(Qt::NoPen);
    // The terminal stub sits outside the body's right end at x 13.
    p.drawRect(QRectF(13, 6.5, 1.8, 3));
    p.setBrush(amber);
    // The charge block is 4 units of the body's 11.5-unit width, roughly a third.
    p.drawRect(QRectF(3, 6, 4, 4));
    // The discharge arrow.
    p.setPen(QPen(amber.darker(170), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8.5, 8), QPointF(11.5, 8));
    p.drawLine(QPointF(10, 6.8), QPointF(11.5, 8));
    p.drawLine(QPointF(10, 9.2), QPointF(11.5, 8));
}

// A red disc with a white cross.
void PaintFault(QPainter &p)
{
    const QColor red(0xC6, 0x28, 0x28);
    p.setPen(QPen(red.darker(150), 0.8));
    p.setBrush(red);
    p.drawEllipse(QPointF(8, 8), 6.6, 6.6);
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.3, 5.3), QPointF(10.7, 10.7));
    p.drawLine(QPointF(10.7, 5.3), QPointF(5.3, 10.7));
}

// Three load bars, the last above the full mark.
void PaintOverload(QPainter &p)
{
    const QColor amber(0xF5, 0x9E, 0x0B);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x4C, 0x5F));
    p.drawRect(QRectF(2, 9, 3, 5.5));
    p.drawRect(QRectF(6.5, 6.5, 3, 8));
    p.setBrush(amber);
    // The third bar rises to y 1.5, above the mark drawn across at y 5.
    p.drawRect(QRectF(11, 1.5, 3, 13));
    p.setPen(QPen(QColor(0xC6, 0x28, 0x28), 1.2));
    p.drawLine(QPointF(1, 5), QPointF(15, 5));
}

// The off-line cabinet, struck through.
void PaintLost(QPainter &p)
{
    // Reuses the offline cabinet and strikes it through with a diagonal from lower left to upper
    // right.
    PaintCabinet(p, kIconOffline);
    p.setPen(QPen(QColor(0x5F, 0x68, 0x72), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 1.5));
}

} // namespace

QIcon Icon(TTreeIcon icon, TUnitCondition condition)
{
    // A child node takes the plain icon whatever the condition.
    if (icon == kIconChild)
        return Icon(icon);
    // The painters take no state, so a plain function pointer selects one and the lambda captures
    // it by value.
    void (*paint)(QPainter &) = nullptr;
    switch (condition) {
    case TUnitCondition::OnBattery: paint = PaintBattery; break;
    case TUnitCondition::Fault: paint = PaintFault; break;
    case TUnitCondition::Overload: paint = PaintOverload; break;
    case TUnitCondition::Lost: paint = PaintLost; break;
    // Every other condition keeps the icon of its tree state.
    default: return Icon(icon);
    }
    return PaintedIcon(QSize(kSize, kSize), [paint](QPainter &p) { paint(p); });
}

QIcon Icon(TTreeIcon icon)
{
    return PaintedIcon(QSize(kSize, kSize), [icon](QPainter &p) {
        // Child nodes draw the page; every other icon draws the cabinet with that icon's body and
        // lamp.
        if (icon == kIconChild)
            PaintChild(p);
        else
            PaintCabinet(p, icon);
    });
}

} // namespace TreeIcons
