#pragma once

#include "model/UnitCondition.h"

#include <QColor>
#include <QIdentityProxyModel>

// The colours of a unit's condition, those of the status page: green
// online, amber for what wants a look, red for a fault, grey for no data.
namespace ConditionColours {

QColor Fill(TConditionTone tone); // background of a state field
QColor OnFill(TConditionTone tone); // text on that background
QColor Ink(TConditionTone tone);  // the colour of a text on a light window

} // namespace ConditionColours

// Paints the overview table: the state column on the colour of the unit's
// condition, and the values of a unit without data in grey.
class TConditionColourProxy : public QIdentityProxyModel
{
    Q_OBJECT

public:
    explicit TConditionColourProxy(int stateColumn, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    int FStateColumn;
};
