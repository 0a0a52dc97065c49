/*
 * Sends a console's control commands to the orvand that owns each unit's bus. Each public command
 * calls Target, which runs Ready: it finds the unit's bus and address, refuses to send a password
 * over plain http to another host, and asks for a login only the first time on each bus. Logins
 * are cached per bus in FLogins, and the last user name is offered on the next ask. Send hands the
 * request to that bus's client; only failed replies come back, through Report. Report drops the
 * cached login when access is denied and shows the refusal.
 */
#include "gui/control/TConsoleControlRoute.h"

#include "app/TMonitorState.h"
#include "model/TextLanguage.h"
#include "service/NutErr.h"
#include "service/NutParaVariables.h"
#include "service/TConsoleSource.h"

TConsoleControlRoute::TConsoleControlRoute(TMonitorState &state, TConsoleSource &console, TAskLogin askLogin,
                                           std::function<void(const QString &)> showMessage)
    : FState(state), FConsole(console), FAskLogin(std::move(askLogin)), FShowMessage(std::move(showMessage))
{
}

bool TConsoleControlRoute::Chinese() const
{
    return IsChineseLanguage(FState.Settings.Language);
}

// The checks run in this order: unit found, http check, cached login, ask. So the http check
// applies even when a login is already cached. The first two failures show a message; a cancelled
// ask returns false silently.
bool TConsoleControlRoute::Ready(std::uint8_t addr)
{
    const std::optional<TConsoleSource::TUnitPlace> place = FConsole.UnitAt(addr);
    if (!place) {
        FShowMessage(LanguageText(Chinese(), "该设备不属于任何 orvand 总线。", "The unit is on no bus of an orvand."));
        return false;
    }
    TOrvandClient &client = FConsole.Client(place->Bus);
    const QString host = FConsole.Connection(place->Bus).HostText();
    if (!TOrvandClient::MaySendPassword(client.Base())) {
        FShowMessage(LanguageText(Chinese(),
                                  "%1 上的 orvand 以 http:// 连接：密码不以明文发往其他主机。请以 https:// 连接。",
                                  "orvand at %1 is reached over http:// from another host: no password is sent to "
                                  "it in clear. Connect to it with https://.")
                         .arg(host));
        return false;
    }
    // A cached login is reused without asking again.
    if (FLogins.count(place->Bus) != 0)
        return true;
    // Offers the last name entered on any bus, so a second bus is asked with the first bus's user
    // filled in.
    const std::optional<TLoginEntry> login = FAskLogin(host, FLastUser);
    if (!login)
        return false;
    // Stored only after a login was given; a cancel leaves both the user name and the cache
    // unchanged.
    FLastUser = login->User;
    FLogins[place->Bus] = *login;
    return true;
}

// Returns nothing whenever Ready fails, so the commands below simply return with nothing sent.
std::optional<TConsoleControlRoute::TTarget> TConsoleControlRoute::Target(std::uint8_t addr)
{
    if (!Ready(addr))
        return std::nullopt;
    // Dereferencing and at() here rely on Ready having just found the unit and stored its bus's
    // login.
    const TConsoleSource::TUnitPlace place = *FConsole.UnitAt(addr);
    const TLoginEntry &entry = FLogins.at(place.Bus);
    return TTarget{place.Bus, place.Address, TOrvandLogin{entry.User, entry.Password, FState.ModelName}};
}

// request is called directly inside Send, so callers may capture their locals by reference. The
// reply callback copies bus and what because it runs later, when orvand answers.
void TConsoleControlRoute::Send(
    const TTarget &target, const QString &what,
    const std::function<void(TOrvandClient &, const TOrvandLogin &, TOrvandClient::TDone)> &request)
{
    const int bus = target.Bus;
    request(FConsole.Client(bus), target.Login, [this, bus, what](const TOrvandReply &reply) {
        // Success is silent; only a failed reply reaches the operator.
        if (!reply.Ok)
            Report(bus, what, reply);
    });
}

void TConsoleControlRoute::Report(int bus, const QString &what, const TOrvandReply &reply)
{
    // A refused login is asked again at the next command, not sent on.
    if (reply.Error == QLatin1String(NutErr::kAccessDenied))
        FLogins.erase(bus);
    // The message is shown even after the login was dropped, so the operator learns why the next
    // command asks again.
    FShowMessage(RefusalText(FConsole.Connection(bus).HostText(), what, reply, Chinese()));
}

QString TConsoleControlRoute::RefusalText(const QString &host, const QString &what, const TOrvandReply &reply,
                                          bool chinese)
{
    // A reply with Message "m" and Error "E" reads "m (E)"; with no message, only "E" is shown.
    const QString why = reply.Message.isEmpty() ? reply.Error : QStringLiteral("%1 (%2)").arg(reply.Message, reply.Error);
    return LanguageText(chinese, "%1 上的 orvand 未执行%2：%3", "orvand at %1 did not take the %2: %3")
        .arg(host, what, why);
}

void TConsoleControlRoute::BatteryTest(std::uint8_t addr, qint64 seconds)
{
    const std::optional<TTarget> target = Target(addr);
    if (!target)
        return;
    // Any positive value starts a test of that many seconds, e.g. 10 sends "test.battery.start"
    // with "10". Zero or less sends a stop with no argument.
    const bool start = seconds > 0;
    const QString what = start ? LanguageText(Chinese(), "电池自检", "battery test")
                               : LanguageText(Chinese(), "取消自检", "cancel of the battery test");
    Send(*target, what, [&](TOrvandClient &client, const TOrvandLogin &login, TOrvandClient::TDone done) {
        if (start)
            client.SendCommand(target->Address, QStringLiteral("test.battery.start"), QString::number(seconds), login,
                               std::move(done));
        else
            client.SendCommand(target->Address, QStringLiteral("test.battery.stop"), std::nullopt, login,
                               std::move(done));
    });
}

void TConsoleControlRoute::SwitchOutput(std::uint8_t addr, bool on)
{
    const std::optional<TTarget> target = Target(addr);
    if (!target)
        return;
    const QString what = on ? LanguageText(Chinese(), "开机", "turn-on") : LanguageText(Chinese(), "关机", "turn-off");
    Send(*target, what, [&](TOrvandClient &client, const TOrvandLogin &login, TOrvandClient::TDone done) {
        client.SendCommand(target->Address, on ? QStringLiteral("load.on") : QStringLiteral("load.off"), std::nullopt,
                           login, std::move(done));
    });
}

void TConsoleControlRoute::WriteParameter(std::uint8_t addr, int row, std::uint32_t reg, std::uint16_t value)
{
    const std::optional<TTarget> target = Target(addr);
    if (!target)
        return;
    // One row write may become zero or more named writes. Each is sent on its own, and its name is
    // what a refusal reports.
    const std::vector<NutParaVariables::TNamedValue> writes
        = NutParaVariables::WindowWrite(row, reg, value, FState.UpsInfo[addr].Para, FState.ModelName);
    for (const NutParaVariables::TNamedValue &write : writes) {
        const QString name = QString::fromLatin1(write.Name);
        Send(*target, name, [&](TOrvandClient &client, const TOrvandLogin &login, TOrvandClient::TDone done) {
            // write is the loop element taken by reference, which holds because request runs
            // before Send returns.
            client.WriteParameter(target->Address, name, QString::fromLatin1(write.Value), login, std::move(done));
        });
    }
}
