#pragma once

#include "service/ServiceLog.h"
#include "service/TAuthThrottle.h"
#include "service/TNutUsers.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTimer>

#include <functional>

class TCommandQueue;
class TDeviceList;
class TUpsInfoTable;
struct TSettings;

// What the HTTP side may change, and what it reads to decide.
struct THttpControlData {
    const TDeviceList &Devices;
    const TUpsInfoTable &UpsInfo;
    TCommandQueue &CmdQueue;
    const TSettings &Settings;
    const QString &ModelName;
    std::function<bool()> PortOpened;
};

// Commands and parameter writes from consoles over HTTP, as the NUT server
// takes them, with the same users file and rights:
//
//   POST /api/units/{address}/command     {"command": "test.battery.start", "value": "30", ...}
//   POST /api/units/{address}/parameters  {"name": "battery.packs", "value": "2", ...}
//   GET  /api/units/{address}/parameters  the writable parameters, their values and bounds
//   GET  /api/tickets/{ticket}            what became of a queued write: PENDING, SUCCESS
//                                         (the unit answered it) or FAILED, as NUT's GET TRACKING
//
// Every POST carries "user" and "password" of the NUT users file (instcmds
// for a command, actions = SET for a parameter) and "operatorPassword", the
// password the control windows ask. Commands are those of NUT's INSTCMD and
// parameters the NUT variables of the parameter block, checked and queued
// by the same code. A POST from another host is refused unless it came over
// TLS; failed logins slow their own address down as they do on the NUT
// server. Errors are JSON {"error": WORD, "message": text}, the words those
// of NUT where NUT has one.
class THttpControl
{
public:
    struct TReply {
        int Status = 200;
        QByteArray Body; // JSON
        int RetryAfterSeconds = 0;
    };

    THttpControl(THttpControlData data, TServiceLog log);

    void SetUsers(TNutUsers users) { FUsers = std::move(users); }
    TAuthThrottle &Throttle() { return FThrottle; }

    // Whether the path is one of ours.
    static bool Handles(const QString &path);
    TReply Handle(const QByteArray &method, const QString &path, const QByteArray &body, const QHostAddress &peer,
                  bool encrypted);

private:
    struct TRequest;
    TReply Command(const TRequest &request);
    TReply WriteParameter(const TRequest &request);
    TReply Parameters(int addr) const;
    TReply Ticket(const QString &number) const;
    // The login and operator password of a POST: an error reply, or an
    // empty one with the user set.
    TReply Authenticate(const TRequest &request, const QByteArray &peer, const TNutUser *&user);
    bool UnitOnline(int addr) const;
    void Log(const QString &line) const;

    THttpControlData FData;
    TServiceLog FLog;
    TNutUsers FUsers;
    TAuthThrottle FThrottle;
    QTimer FSweepTimer;
};
