#pragma once

#include "control/TControlRoute.h"
#include "service/TOrvandClient.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

class TConsoleSource;
struct TMonitorState;

// The route of a console: each command goes to the orvand that owns the
// unit's bus, by the unit's address on that bus, with a login of orvand's
// NUT users file and the operator password just confirmed (the model
// name). The login is asked once per bus and kept for the run until
// orvand refuses it. No password leaves for another host over plain http.
class TConsoleControlRoute : public TControlRoute
{
public:
    struct TLoginEntry {
        QString User;
        QString Password;
    };
    // Asks the user for a login to the orvand at `host`, offering `user`;
    // nothing when cancelled.
    using TAskLogin = std::function<std::optional<TLoginEntry>(const QString &host, const QString &user)>;

    TConsoleControlRoute(TMonitorState &state, TConsoleSource &console, TAskLogin askLogin,
                         std::function<void(const QString &)> showMessage);

    bool Ready(std::uint8_t addr) override;
    void BatteryTest(std::uint8_t addr, qint64 seconds) override;
    void SwitchOutput(std::uint8_t addr, bool on) override;
    void WriteParameter(std::uint8_t addr, int row, std::uint32_t reg, std::uint16_t value) override;

    // What a refusal of orvand says to the operator.
    static QString RefusalText(const QString &host, const QString &what, const TOrvandReply &reply, bool chinese);

private:
    struct TTarget {
        int Bus = -1;
        int Address = 0;
        TOrvandLogin Login;
    };
    // The unit's bus and login; nothing (the user told why) when there is no
    // login to send with.
    std::optional<TTarget> Target(std::uint8_t addr);
    void Send(const TTarget &target, const QString &what,
              const std::function<void(TOrvandClient &, const TOrvandLogin &, TOrvandClient::TDone)> &request);
    void Report(int bus, const QString &what, const TOrvandReply &reply);
    bool Chinese() const;

    TMonitorState &FState;
    TConsoleSource &FConsole;
    TAskLogin FAskLogin;
    std::function<void(const QString &)> FShowMessage;
    std::map<int, TLoginEntry> FLogins; // by bus
    QString FLastUser;
};
