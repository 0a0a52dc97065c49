#pragma once

#include "model/DeviceNodeLook.h"
#include "model/UnitCondition.h"

#include <QIcon>

// Icons of the device tree, drawn rather than loaded: a UPS cabinet with a
// status lamp (grey off-line, green online, amber alarm) and a small page
// for the child nodes.
namespace TreeIcons {

QIcon Icon(TTreeIcon icon);

// The icon of a device node by what the unit needs: a fault, a unit on
// battery, an overload and a lost link each look different at a glance; the
// other conditions show the icon of their tree state.
QIcon Icon(TTreeIcon icon, TUnitCondition condition);

} // namespace TreeIcons
