#pragma once

#include "model/TUpsInfo.h"
#include "model/UpsInfoRules.h"

#include <QDateTime>
#include <QString>

// Status records of units in the conditions a site shows, as the decoders
// leave them after valid replies.
namespace SiteRecords {

enum class TKind { Online, Battery, Fault, Epo, Overload, Alarm, Lost, CommError, Bypass, Standby };

inline void Fill(TUpsInfo &rec, TKind kind, qint64 lastReplyMs = QDateTime::currentMSecsSinceEpoch())
{
    rec.LinkState = kLinkOnline;
    rec.NoReplyCnt = 0;
    rec.LastReplyMs = lastReplyMs;
    rec.State = kStateOnline;
    rec.AlarmCount = 0;
    rec.InputSupply = 1;
    rec.UpsSupply = 1;
    for (int phase = 0; phase < 3; ++phase) {
        rec.InputVolt[phase] = 229.6 + phase;
        rec.OutputVolt[phase] = 220.0;
        rec.LoadPercent[phase] = 40 + 5 * phase;
    }
    rec.BattCapacity = 100;
    rec.BattBackupTime = 45;
    switch (kind) {
    case TKind::Online: break;
    case TKind::Battery:
        rec.State = kStateBattery;
        rec.InputSupply = 2;
        for (double &volt : rec.InputVolt)
            volt = 0;
        rec.BattCapacity = 71;
        rec.BattBackupTime = 18;
        break;
    case TKind::Fault:
        rec.State = kStateFault;
        rec.AlarmCount = 2;
        rec.AlarmList[0] = 0; // rectifier fault
        rec.AlarmList[1] = 9; // fan fault
        break;
    case TKind::Epo: rec.State = kStateEpo; break;
    case TKind::Overload:
        rec.LoadPercent[1] = 112;
        rec.AlarmCount = 1;
        rec.AlarmList[0] = 51;
        break;
    case TKind::Alarm:
        rec.AlarmCount = 1;
        rec.AlarmList[0] = 9;
        break;
    case TKind::Lost:
        rec.LinkState = kLinkLost;
        rec.NoReplyCnt = 10;
        ClearUpsInfo(rec);
        break;
    case TKind::CommError:
        rec.LinkState = kLinkError;
        rec.NoReplyCnt = 5;
        break;
    case TKind::Bypass:
        rec.State = kStateBypass;
        rec.UpsSupply = 2;
        break;
    case TKind::Standby: rec.State = kStateStandby; break;
    }
}

// The unit names of a simulated site of three halls of 84 units, in rows
// of twelve: "HallA-R01-UPS001" to "HallC-R07-UPS252".
inline QString UnitName(int addr)
{
    return QStringLiteral("Hall%1-R%2-UPS%3")
        .arg(QChar(u'A' + (addr - 1) / 84))
        .arg((addr - 1) % 84 / 12 + 1, 2, 10, QLatin1Char('0'))
        .arg(addr, 3, 10, QLatin1Char('0'));
}

// The simulated site: most units online, a few in each kind of trouble.
inline TKind KindAt(int addr)
{
    switch (addr) {
    case 17: case 131: return TKind::Fault;
    case 88: return TKind::Epo;
    case 5: case 64: case 200: return TKind::Lost;
    case 3: case 40: case 41: case 150: return TKind::Battery;
    case 9: case 222: return TKind::Overload;
    case 12: case 99: case 180: return TKind::Alarm;
    case 77: return TKind::CommError;
    case 240: return TKind::Bypass;
    default: return TKind::Online;
    }
}

} // namespace SiteRecords
