/*
 * Maps a condition tone to a fill colour, a text-on-fill colour and an ink colour, and applies
 * them to the overview table through a proxy. The proxy passes every role except background,
 * foreground and font straight through. For those three it reads the tone from kToneRole, colours
 * and bolds the state column, and greys the text in other columns when kAnsweringRole is false.
 */
#include "gui/widgets/ConditionColours.h"

#include "model/TSiteOverviewModel.h"

#include <QBrush>
#include <QFont>

namespace ConditionColours {

QColor Fill(TConditionTone tone)
{
    switch (tone) {
    case TConditionTone::Good: return QColor(0x3C, 0xE0, 0x5A);
    case TConditionTone::Warning: return QColor(0xF5, 0x9E, 0x0B);
    case TConditionTone::Critical: return QColor(0xA3, 0x27, 0x1C);
    // NoData, and any value outside the listed tones, falls through to the colour after the
    // switch.
    case TConditionTone::NoData: break;
    }
    return QColor(0x8A, 0x93, 0x9D);
}

QColor OnFill(TConditionTone tone)
{
    switch (tone) {
    case TConditionTone::Good: return QColor(0x0B, 0x3D, 0x16);
    case TConditionTone::Warning: return QColor(0x3B, 0x22, 0x00);
    // Critical, NoData and any other tone get white text.
    default: return QColor(Qt::white);
    }
}

QColor Ink(TConditionTone tone)
{
    switch (tone) {
    case TConditionTone::Good: return QColor(0x17, 0x70, 0x2B);
    case TConditionTone::Warning: return QColor(0xA8, 0x5A, 0x00);
    case TConditionTone::Critical: return QColor(0xB3, 0x1D, 0x12);
    case TConditionTone::NoData: break;
    }
    return QColor(0x6A, 0x7C, 0x8E);
}

} // namespace ConditionColours

TConditionColourProxy::TConditionColourProxy(int stateColumn, QObject *parent)
    : QIdentityProxyModel(parent), FStateColumn(stateColumn)
{
}

QVariant TConditionColourProxy::data(const QModelIndex &index, int role) const
{
    if (role != Qt::BackgroundRole && role != Qt::ForegroundRole && role != Qt::FontRole)
        return QIdentityProxyModel::data(index, role);
    const auto tone =
        static_cast<TConditionTone>(QIdentityProxyModel::data(index, TSiteOverviewModel::kToneRole).toInt());
    // The tone is read even for other columns, but only the state column uses it.
    if (index.column() == FStateColumn) {
        if (role == Qt::BackgroundRole)
            return QBrush(ConditionColours::Fill(tone));
        if (role == Qt::ForegroundRole)
            return QBrush(ConditionColours::OnFill(tone));
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::ForegroundRole && !QIdentityProxyModel::data(index, TSiteOverviewModel::kAnsweringRole).toBool())
        return QBrush(ConditionColours::Ink(TConditionTone::NoData));
    // An empty variant leaves the view's default background, font and, for answering units, text
    // colour.
    return {};
}
