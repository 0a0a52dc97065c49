/*
 * Checks THttpControl, the handler behind orvand's command and parameter routes, by calling Handle
 * directly with a method, path, JSON body, peer address and TLS flag. The fixture wires it to a
 * monitor state whose command queue receives what is accepted, so a test reads the queue to see
 * whether a request took effect. Logins are checked against a small users file and an operator
 * password. Failed logins are slowed per address by a throttle that reads the fixture's clock, and
 * no logged line may carry a password.
 */
#include "service/THttpControl.h"

#include "app/TMonitorState.h"
#include "model/TDeviceNode.h"
#include "protocol/ModbusParaMap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QHostAddress kLocal(QHostAddress::LocalHost);
const QHostAddress kOtherHost(QStringLiteral("192.0.2.10")); // only an address in a request; nothing is sent there

// Commands and parameter writes as orvand's HTTP side takes them: a Modbus
// bus with unit 1 online (its parameter block read) and unit 2 lost, the
// users of a small users file, and a clock the login throttle reads.
class HttpControlFixture : public ::testing::Test
{
protected:
    TMonitorState State;
    bool PortOpen = true;
    QStringList Logged;
    qint64 NowMs = 1000000;
    THttpControl Control{THttpControlData{State.DeviceList, State.UpsInfo, State.CmdQueue, State.Settings,
                                          State.ModelName, [this] { return PortOpen; }},
                         [this](const QString &line) { Logged << line; }};

    HttpControlFixture()
    {
        State.Settings.PortInfo.Protocol = 2;
        State.UpsInfo.Reset();
        State.DeviceList.AddDevice(TDeviceNode::Make(1, QStringLiteral("UPS-01")));
        State.DeviceList.AddDevice(TDeviceNode::Make(2, QStringLiteral("Spare")));
        TUpsInfo &rec = State.UpsInfo[1];
        rec.LinkState = kLinkOnline;
        rec.State = 4;
        // Unit 1 gets three parameter registers, each stored both as a raw register and in the
        // decoded parameter block. Together they count as read, and every other register counts as
        // never read.
        for (const auto &[reg, value] : {std::pair<std::uint32_t, std::uint16_t>{40017, 1}, {40021, 100}, {40005, 220}}) {
            rec.Raw.Set(reg, value);
            StoreParaRegister(rec.Para, reg, value);
        }
        Control.SetUsers(TNutUsers::Parse("[admin]\n password = s3cret\n instcmds = ALL\n actions = SET\n"
                                          "[tester]\n password = t\n instcmds = test.battery.start\n"));
        // The throttle reads NowMs, so tests move time on by adding to it instead of sleeping.
        Control.Throttle().SetClock([this] { return NowMs; });
    }

    THttpControl::TReply Post(const QString &path, QJsonObject body, const QHostAddress &peer = kLocal,
                              bool encrypted = false)
    {
        return Control.Handle("POST", path, QJsonDocument(body).toJson(), peer, encrypted);
    }

    // Every request carries these login fields; the default operator password is the accepted one,
    // and a test overrides it to try a wrong one.
    static QJsonObject Login(const char *user, const char *password, const char *operatorPassword = "LQW4817")
    {
        return {{"user", user}, {"password", password}, {"operatorPassword", operatorPassword}};
    }

    // Keys from more overwrite those of the same name in object.
    static QJsonObject With(QJsonObject object, const QJsonObject &more)
    {
        for (auto it = more.begin(); it != more.end(); ++it)
            object.insert(it.key(), it.value());
        return object;
    }

    static QString ErrorOf(const THttpControl::TReply &reply)
    {
        // The error name is the "error" string of the JSON reply, empty when the reply has none.
        return QJsonDocument::fromJson(reply.Body).object().value("error").toString();
    }
};

TEST_F(HttpControlFixture, QueuesACommandOnlyForAUserWithTheRightAndTheOperatorPassword)
{
    const QJsonObject test{{"command", "test.battery.start"}, {"value", "30"}};
    // Only the last case is accepted. It comes over TLS from another host, from a user whose
    // rights list just this command, with the value sent as a JSON number instead of a string.
    const struct {
        const char *what;
        QString path;
        QJsonObject body;
        QHostAddress peer;
        bool encrypted;
        int status;
        const char *error;
    } cases[] = {
        {"another host in clear", "/api/units/1/command", With(Login("admin", "s3cret"), test), kOtherHost, false, 403, "TLS-REQUIRED"},
        {"unknown unit", "/api/units/9/command", With(Login("admin", "s3cret"), test), kLocal, false, 404, "UNKNOWN-UPS"},
        {"no command of ours", "/api/units/1/command", With(Login("admin", "s3cret"), {{"command", "shutdown.return"}}), kLocal, false, 404, "CMD-NOT-SUPPORTED"},
        {"a right it lacks", "/api/units/1/command", With(Login("tester", "t"), {{"command", "load.off"}}), kLocal, false, 403, "ACCESS-DENIED"},
        {"lost unit", "/api/units/2/command", With(Login("admin", "s3cret"), test), kLocal, false, 409, "DATA-STALE"},
        {"test of 0 s", "/api/units/1/command", With(Login("admin", "s3cret"), {{"command", "test.battery.start"}, {"value", "0"}}), kLocal, false, 400, "INVALID-VALUE"},
        {"operator password in lower case", "/api/units/1/command", With(Login("admin", "s3cret", "lqw4817"), test), kLocal, false, 403, "OPERATOR-PASSWORD-INVALID"},
        {"the right over TLS from another host", "/api/units/1/command", With(Login("tester", "t"), {{"command", "test.battery.start"}, {"value", 30}}), kOtherHost, true, 202, ""},
    };
    for (const auto &c : cases) {
        // Each case starts with an empty queue and with the clock moved past the throttle's forget
        // time, then swept. A refused login in one case therefore cannot delay or throttle the
        // next.
        State.CmdQueue = TCommandQueue{};
        NowMs += TAuthThrottle::kForgetAfterMs + 1; // each case starts unthrottled
        Control.Throttle().Sweep();
        const THttpControl::TReply reply = Post(c.path, c.body, c.peer, c.encrypted);
        EXPECT_EQ(reply.Status, c.status) << c.what << " " << reply.Body.toStdString();
        EXPECT_EQ(ErrorOf(reply), QLatin1String(c.error)) << c.what;
        // A case queues a command exactly when it is answered 202.
        EXPECT_EQ(State.CmdQueue.AnyPending(), c.status == 202) << c.what;
    }
    // The one queued command starts at register 20003 and carries 30 as its control value.
    const std::optional<TUpsCommand> queued = State.CmdQueue.TakeNext();
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->StartReg, 20003u);
    EXPECT_EQ(State.CmdQueue.ControlValue, 30);
    EXPECT_TRUE(Logged.contains(QStringLiteral("HTTP: tester@192.0.2.10 queued test.battery.start 30 for unit 1")))
        << Logged.join(QLatin1Char('\n')).toStdString();
    // Login passwords from a console must not set the model name.
    EXPECT_TRUE(State.ModelName.isEmpty()) << "a password from a console names no model";
    for (const QString &line : Logged)
        EXPECT_FALSE(line.contains(QLatin1String("s3cret")) || line.contains(QLatin1String("LQW4817"))) << line.toStdString();
}

TEST_F(HttpControlFixture, WritesAParameterWithTheWindowsBoundsAndReadsTheBlockBack)
{
    const auto write = [&](const char *user, const char *password, const char *name, const char *value) {
        return Post("/api/units/1/parameters", With(Login(user, password), {{"name", name}, {"value", value}}));
    };
    // The tester lacks the SET action, so its parameter write is refused. The clock then moves
    // past the longest throttle delay so admin's requests are not held back.
    EXPECT_EQ(ErrorOf(write("tester", "t", "battery.packs", "3")), "ACCESS-DENIED");
    NowMs += TAuthThrottle::kMaxDelayMs;
    // The value 9 lies outside the 1 to 8 that the listing below reports for battery.packs.
    EXPECT_EQ(ErrorOf(write("admin", "s3cret", "battery.packs", "9")), "INVALID-VALUE");
    EXPECT_EQ(ErrorOf(write("admin", "s3cret", "ups.load", "9")), "VAR-NOT-SUPPORTED");
    EXPECT_EQ(ErrorOf(write("admin", "s3cret", "battery.voltage.cutoff", "1.8")), "DATA-STALE")
        << "a register never read is no value to start from";
    EXPECT_FALSE(State.CmdQueue.AnyPending());

    // The accepted write names its register and the register value to be written, and a ticket
    // whose path is polled below.
    const THttpControl::TReply accepted = write("admin", "s3cret", "battery.packs", "3");
    EXPECT_EQ(accepted.Status, 202) << accepted.Body.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(accepted.Body).object();
    EXPECT_EQ(body.value("register").toInt(), 40017);
    EXPECT_EQ(body.value("registerValue").toInt(), 3);
    const QString ticket = QStringLiteral("/api/tickets/%1").arg(body.value("ticket").toInteger());
    const auto outcome = [&] {
        return QJsonDocument::fromJson(Control.Handle("GET", ticket, {}, kLocal, false).Body).object().value("outcome");
    };
    // The ticket stays pending while the write waits in the queue and turns to success once the
    // answer is noted. Only after that is a read-back of the block queued, starting at 40001.
    EXPECT_EQ(outcome(), "PENDING");
    EXPECT_EQ(State.CmdQueue.TakeNext()->StartReg, 40017u);
    EXPECT_EQ(State.CmdQueue.ParaSetValue.BattGroups, 3);
    State.CmdQueue.NoteAnswered();
    EXPECT_EQ(outcome(), "SUCCESS") << "the write, not the read-back after it";
    EXPECT_EQ(State.CmdQueue.TakeNext()->StartReg, 40001u);
    // A ticket number never issued answers UNKNOWN.
    EXPECT_EQ(ErrorOf(Control.Handle("GET", "/api/tickets/99999", {}, kLocal, false)), "UNKNOWN");

    const QJsonObject listed = QJsonDocument::fromJson(Control.Handle("GET", "/api/units/1/parameters", {}, kLocal, false).Body).object();
    const QJsonArray parameters = listed.value("parameters").toArray();
    ASSERT_EQ(parameters.size(), 3) << "only the registers read";
    for (const QJsonValue &value : parameters) {
        const QJsonObject parameter = value.toObject();
        if (parameter.value("name") == "battery.packs") {
            // The listing still shows 1, the value read, and not the 3 that was queued.
            EXPECT_EQ(parameter.value("value"), "1");
            EXPECT_EQ(parameter.value("min"), "1");
            EXPECT_EQ(parameter.value("max"), "8");
        } else if (parameter.value("name") == "output.voltage.nominal") {
            EXPECT_EQ(parameter.value("choices").toArray(), QJsonArray({"220", "230", "240"}));
        }
    }
}

// One wrong password holds back the next request from the same address for kFirstDelayMs, answered
// 429 with a one-second retry, even with the right password. Another address goes through
// meanwhile. Once the delay has passed, the right login is accepted from the first address too.
TEST_F(HttpControlFixture, FailedLoginsSlowTheirOwnAddressDown)
{
    const QJsonObject test = With(Login("admin", "guess"), {{"command", "test.battery.stop"}});
    EXPECT_EQ(ErrorOf(Post("/api/units/1/command", test)), "ACCESS-DENIED");
    const THttpControl::TReply throttled = Post("/api/units/1/command", With(Login("admin", "s3cret"), {{"command", "test.battery.stop"}}));
    EXPECT_EQ(throttled.Status, 429);
    EXPECT_EQ(ErrorOf(throttled), "RETRY-LATER");
    EXPECT_EQ(throttled.RetryAfterSeconds, 1);
    EXPECT_FALSE(State.CmdQueue.AnyPending()) << "not even the right password is looked at while it waits";
    // Another address is not held up.
    EXPECT_EQ(Post("/api/units/1/command", With(Login("admin", "s3cret"), {{"command", "test.battery.stop"}}),
                   QHostAddress(QStringLiteral("127.0.0.2")))
                  .Status,
              202);
    NowMs += TAuthThrottle::kFirstDelayMs;
    EXPECT_EQ(Post("/api/units/1/command", With(Login("admin", "s3cret"), {{"command", "test.battery.stop"}})).Status, 202);
    EXPECT_TRUE(Logged.join(QLatin1Char('\n')).contains(QLatin1String("HTTP: login refused for admin@127.0.0.1")))
        << Logged.join(QLatin1Char('\n')).toStdString();
}

TEST_F(HttpControlFixture, AnswersBadRequestsWithANamedError)
{
    // A body that is not a JSON object is a bad argument, and GET on the command route is a wrong
    // method. Unit 0 and an unknown action are unknown commands, while unit 253 is an unknown
    // unit.
    const struct {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        const char *error;
    } cases[] = {
        {"POST", "/api/units/1/command", "not json", 400, "INVALID-ARGUMENT"},
        {"POST", "/api/units/1/command", "[1, 2]", 400, "INVALID-ARGUMENT"},
        {"GET", "/api/units/1/command", "", 405, "METHOD-NOT-ALLOWED"},
        {"POST", "/api/units/0/command", "{}", 404, "UNKNOWN-COMMAND"},
        {"POST", "/api/units/253/command", "{}", 404, "UNKNOWN-UPS"},
        {"POST", "/api/units/1/reboot", "{}", 404, "UNKNOWN-COMMAND"},
    };
    for (const auto &c : cases) {
        const THttpControl::TReply reply = Control.Handle(c.method, c.path, c.body, kLocal, false);
        EXPECT_EQ(reply.Status, c.status) << c.path.toStdString() << " " << c.body.toStdString();
        EXPECT_EQ(ErrorOf(reply), QLatin1String(c.error)) << c.path.toStdString() << " " << c.body.toStdString();
    }
}

} // namespace
