/*
 * Command rules: control commands show under Modbus protocols, device commands need a tree
 * selection, user settings an online unit.
 */
#include "app/MainCommandRules.h"

#include "model/TUpsInfo.h"
#include "model/TProtocolTraits.h"

bool ControlCommandsVisible(quint8 protocol)
{
    return IsModbusProtocol(protocol);
}

bool DeviceCommandsEnabled(qint32 selectedTreeIndex)
{
    return selectedTreeIndex >= 0;
}

bool UserSettingsAllowed(const TUpsInfo &selected)
{
    return selected.LinkState == kLinkOnline;
}
