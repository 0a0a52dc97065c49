/*
 * Drives TNutProtocol one request line at a time through the fixture's Ask and LoggedIn helpers
 * and compares each reply with what a NUT server sends. Units come from the fixture's device list
 * and state: ups1 and ups2 are fresh, ups7 is lost and ups8 has no state read yet, and the
 * fixture's users differ in what they may do. Commands and parameter writes are checked where they
 * land, in State.CmdQueue, and in what the log records. Freshness, TLS and tracking depend on
 * session flags or settings that each test sets before asking.
 */
#include "service/TNutProtocol.h"

#include "control/ControlCommands.h"
#include "protocol/ModbusParaMap.h"
#include "service/NutProtocolFixture.h"

// Every request goes through the default session, which has no user name, so INSTCMD and LOGIN
// answer USERNAME-REQUIRED. Names echo back in the case they were sent, and ups01 is unknown
// although its number is 1.
TEST_F(NutProtocolFixture, AnswersWithTheRepliesAndErrorWordsOfUpsd)
{
    // A description of shutdown.return is given although the unit cannot run it, and an
    // eighteen-word LIST UPS line is refused as having too many arguments.
    const struct {
        QByteArray request;
        QByteArray reply;
    } cases[] = {
        {"NETVER", "1.3\n"},
        {"VER", "Orvan 2000 1.0.0.1 - NUT network protocol 1.3\n"},
        {"GET VAR ups1 ups.status", "VAR ups1 ups.status \"OL\"\n"},
        {"get var UPS1 Input.Voltage", "VAR UPS1 Input.Voltage \"230.0\"\n"},
        {"GET VAR ups1 battery.runtime", "VAR ups1 battery.runtime \"1800\"\n"},
        {"GET VAR ups7 ups.status", "ERR DATA-STALE\n"},
        {"GET VAR ups9 ups.status", "ERR UNKNOWN-UPS\n"},
        {"GET VAR ups01 ups.status", "ERR UNKNOWN-UPS\n"},
        {"GET VAR ups1 ups.nothing", "ERR VAR-NOT-SUPPORTED\n"},
        {"GET UPSDESC ups2", "UPSDESC ups2 \"\xe4\xb8\x9c\xe5\x8c\xba\"\n"},
        {"GET NUMLOGINS ups1", "NUMLOGINS ups1 0\n"},
        {"GET TYPE ups1 ups.load", "TYPE ups1 ups.load NUMBER\n"},
        {"GET TYPE ups1 ups.status", "TYPE ups1 ups.status STRING:64\n"},
        {"GET DESC ups1 ups.status", "DESC ups1 ups.status \"UPS status\"\n"},
        {"GET CMDDESC ups1 load.off", "CMDDESC ups1 load.off \"Turn off the load immediately\"\n"},
        {"GET CMDDESC ups1 shutdown.return", "CMDDESC ups1 shutdown.return \"Description unavailable\"\n"},
        {"GET TRACKING", "OFF\n"},
        {"LIST RW ups1", "BEGIN LIST RW ups1\nEND LIST RW ups1\n"},
        {"LIST ENUM ups1 ups.status", "BEGIN LIST ENUM ups1 ups.status\nEND LIST ENUM ups1 ups.status\n"},
        {"LIST RANGE ups1 nothing", "ERR VAR-NOT-SUPPORTED\n"},
        {"LIST CMD ups1", "BEGIN LIST CMD ups1\nCMD ups1 load.off\nCMD ups1 load.on\nCMD ups1 test.battery.start\n"
                          "CMD ups1 test.battery.stop\nEND LIST CMD ups1\n"},
        {"LIST CLIENT ups1", "BEGIN LIST CLIENT ups1\nEND LIST CLIENT ups1\n"},
        {"LIST VAR ups7", "ERR DATA-STALE\n"},
        {"STARTTLS", "ERR FEATURE-NOT-CONFIGURED\n"},
        {"", "ERR UNKNOWN-COMMAND\n"},
        {"FROBNICATE ups1", "ERR UNKNOWN-COMMAND\n"},
        {QByteArray("\x00\xff\x01", 3), "ERR UNKNOWN-COMMAND\n"},
        {"GET", "ERR INVALID-ARGUMENT\n"},
        {"GET VAR ups1", "ERR INVALID-ARGUMENT\n"},
        {"GET BOGUS ups1", "ERR INVALID-ARGUMENT\n"},
        {"GET VAR \"ups1 ups.status", "ERR INVALID-ARGUMENT\n"},
        {"LIST UPS a b c d e f g h i j k l m n o p", "ERR INVALID-ARGUMENT\n"},
        {"INSTCMD ups1 load.off", "ERR USERNAME-REQUIRED\n"},
        {"LOGIN ups1", "ERR USERNAME-REQUIRED\n"},
        {"USERNAME", "ERR INVALID-ARGUMENT\n"},
        {"PASSWORD \"\"", "ERR INVALID-PASSWORD\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Ask(c.request), c.reply) << c.request.toStdString();
}

// Unit 1 added a second time, a unit at address 0 and a unit with an empty name show how LIST UPS
// walks the device list: the repeat and unit 0 are left out, and unit 3 comes last, described as
// Unavailable.
TEST_F(NutProtocolFixture, ListsEveryListedUnitOnceAndItsVariables)
{
    State.DeviceList.AddDevice(TDeviceNode::Make(1, QStringLiteral("again"))); // a damaged file can repeat one
    State.DeviceList.AddDevice(TDeviceNode::Make(0, QStringLiteral("broadcast")));
    State.DeviceList.AddDevice(TDeviceNode::Make(3, QString()));
    EXPECT_EQ(Ask("LIST UPS"), "BEGIN LIST UPS\nUPS ups1 \"UPS-01\"\nUPS ups2 \"\xe4\xb8\x9c\xe5\x8c\xba\"\n"
                               "UPS ups7 \"Spare\"\nUPS ups8 \"Just found\"\nUPS ups3 \"Unavailable\"\nEND LIST UPS\n");

    // Only the ends and two lines in between are checked: the list begins with battery.charge,
    // ends with ups.status and carries the device's name and port.
    const QByteArray list = Ask("LIST VAR ups1");
    EXPECT_TRUE(list.startsWith("BEGIN LIST VAR ups1\nVAR ups1 battery.charge \"100\"\n")) << list.toStdString();
    EXPECT_TRUE(list.contains("\nVAR ups1 device.description \"UPS-01\"\n"));
    EXPECT_TRUE(list.contains("\nVAR ups1 driver.parameter.port \"/dev/ttyUSB0\"\n"));
    EXPECT_TRUE(list.endsWith("\nVAR ups1 ups.status \"OL\"\nEND LIST VAR ups1\n")) << list.toStdString();
    EXPECT_FALSE(list.contains("L2")) << "a single-phase unit";

    // With the port closed nothing is fresh.
    PortOpen = false;
    EXPECT_EQ(Ask("LIST VAR ups1"), "ERR DATA-STALE\n");
    EXPECT_EQ(Ask("GET VAR ups2 ups.load"), "ERR DATA-STALE\n");
}

// Each INSTCMD writes one register through the shared control slot, with its value kept apart in
// ControlValue. test.battery.start defaults to 10, 65535 is stored as the int16_t -1 (0xFFFF), and
// the stop writes 0 to the same register. Command names match in any case.
TEST_F(NutProtocolFixture, InstantCommandsGoThroughTheControlWindowsSlot)
{
    const struct {
        QByteArray request;
        std::uint32_t reg;
        std::int16_t value;
    } cases[] = {
        {"INSTCMD ups2 test.battery.start", ControlCommands::kRegBatteryTest, 10},
        {"INSTCMD ups2 test.battery.start 70", ControlCommands::kRegBatteryTest, 70},
        {"INSTCMD ups2 test.battery.start 65535", ControlCommands::kRegBatteryTest, -1},
        {"INSTCMD ups2 TEST.BATTERY.STOP", ControlCommands::kRegBatteryTest, 0},
        {"INSTCMD ups2 load.off", ControlCommands::kRegTurnOff, 1},
        {"INSTCMD ups2 load.on", ControlCommands::kRegTurnOn, 1},
    };
    TNutSession &admin = LoggedIn("admin", "s3cret");
    for (const auto &c : cases) {
        // The queue is emptied per case, so the slot checked holds only the command just queued.
        State.CmdQueue = TCommandQueue{};
        ASSERT_EQ(Ask(admin, c.request), "OK\n") << c.request.toStdString();
        const TUpsCommand &slot = State.CmdQueue.Slots[ControlCommands::kSlot];
        EXPECT_EQ(slot.Pending, TCommandQueue::kPending) << c.request.toStdString();
        EXPECT_EQ(slot.Addr, 2);
        EXPECT_EQ(slot.FuncCode, ControlCommands::kWriteSingleRegister);
        EXPECT_EQ(slot.StartReg, c.reg) << c.request.toStdString();
        EXPECT_EQ(State.CmdQueue.ControlValue, c.value) << c.request.toStdString();
    }
    // The log names the user, the client address, the command with its argument and the unit.
    EXPECT_TRUE(Logged.contains(QStringLiteral("NUT: admin@127.0.0.2 queued test.battery.start 70 for ups2")));
}

// A wrong password or an unknown user shows up as ACCESS-DENIED on INSTCMD. A battery test of 0 or
// 70000 is refused where 65535 passed above, and load.off takes no value at all, so one given is
// an argument error.
TEST_F(NutProtocolFixture, NoCommandReachesTheQueueWithoutTheRightUserAndUnit)
{
    const struct {
        const char *user;
        const char *password;
        QByteArray request;
        QByteArray reply;
    } cases[] = {
        {"admin", "wrong", "INSTCMD ups1 load.off", "ERR ACCESS-DENIED\n"},
        {"nobody", "s3cret", "INSTCMD ups1 load.off", "ERR ACCESS-DENIED\n"},
        {"tester", "t", "INSTCMD ups1 load.off", "ERR ACCESS-DENIED\n"}, // allowed the battery test only
        {"mon", "m", "INSTCMD ups1 test.battery.start", "ERR ACCESS-DENIED\n"},
        {"admin", "s3cret", "INSTCMD ups7 load.off", "ERR DATA-STALE\n"},
        {"admin", "s3cret", "INSTCMD ups9 load.off", "ERR UNKNOWN-UPS\n"},
        {"admin", "s3cret", "INSTCMD ups1 shutdown.return", "ERR CMD-NOT-SUPPORTED\n"},
        {"admin", "s3cret", "INSTCMD ups1 test.battery.start 0", "ERR INVALID-VALUE\n"},
        {"admin", "s3cret", "INSTCMD ups1 test.battery.start 70000", "ERR INVALID-VALUE\n"},
        {"admin", "s3cret", "INSTCMD ups1 test.battery.start ten", "ERR INVALID-VALUE\n"},
        {"admin", "s3cret", "INSTCMD ups1 load.off 5", "ERR INVALID-ARGUMENT\n"},
        {"admin", "s3cret", "INSTCMD ups1", "ERR INVALID-ARGUMENT\n"},
    };
    for (const auto &c : cases) {
        // Each case opens its own session and closes it at the end, so one user's name never
        // carries into the next case.
        TNutSession &session = LoggedIn(c.user, c.password);
        EXPECT_EQ(Ask(session, c.request), c.reply) << c.user << ": " << c.request.toStdString();
        EXPECT_FALSE(State.CmdQueue.AnyPending()) << c.user << ": " << c.request.toStdString();
        Protocol.CloseSession(session);
    }
    // Only Modbus units take commands.
    State.Settings.PortInfo.Protocol = 0;
    TNutSession &admin = LoggedIn("admin", "s3cret");
    EXPECT_EQ(Ask(admin, "LIST CMD ups1"), "BEGIN LIST CMD ups1\nEND LIST CMD ups1\n");
    EXPECT_EQ(Ask(admin, "INSTCMD ups1 load.off"), "ERR CMD-NOT-SUPPORTED\n");
    EXPECT_FALSE(State.CmdQueue.AnyPending());

    // Refusals are logged once per connection, with who asked but never the password.
    EXPECT_TRUE(Logged.contains(QStringLiteral("NUT: access denied to admin@127.0.0.2 for INSTCMD load.off on ups1")));
    EXPECT_FALSE(Logged.join('\n').contains(QLatin1String("wrong")));
    EXPECT_FALSE(Logged.join('\n').contains(QLatin1String("s3cret")));
}

TEST_F(NutProtocolFixture, UpsmonLogsInTakesThePrimaryRoleAndSetsFsd)
{
    // mon holds the primary role: a second LOGIN and a second USERNAME are refused, and PRIMARY
    // and its older MASTER spelling are both granted.
    TNutSession &primary = LoggedIn("mon", "m");
    EXPECT_EQ(Ask(primary, "LOGIN ups1"), "OK\n");
    EXPECT_EQ(Ask(primary, "LOGIN ups1"), "ERR ALREADY-LOGGED-IN\n");
    EXPECT_EQ(Ask(primary, "PRIMARY ups1"), "OK PRIMARY-GRANTED\n");
    EXPECT_EQ(Ask(primary, "MASTER ups1"), "OK MASTER-GRANTED\n");
    EXPECT_EQ(Ask(primary, "USERNAME again"), "ERR ALREADY-SET-USERNAME\n");

    TNutSession &secondary = LoggedIn("mon2", "m2");
    EXPECT_EQ(Ask(secondary, "LOGIN ups1"), "OK\n");
    EXPECT_EQ(Ask(secondary, "PRIMARY ups1"), "ERR ACCESS-DENIED\n");
    EXPECT_EQ(Ask(secondary, "FSD ups1"), "ERR ACCESS-DENIED\n");
    // NUMLOGINS counts both logins, and LIST CLIENT gives one line per login, so the shared
    // address appears twice.
    EXPECT_EQ(Ask("GET NUMLOGINS ups1"), "NUMLOGINS ups1 2\n");
    EXPECT_EQ(Ask("LIST CLIENT ups1"), "BEGIN LIST CLIENT ups1\nCLIENT ups1 127.0.0.2\nCLIENT ups1 127.0.0.2\nEND LIST CLIENT ups1\n");

    TNutSession &admin = LoggedIn("admin", "s3cret");
    EXPECT_EQ(Ask(admin, "LOGIN ups1"), "ERR ACCESS-DENIED\n") << "no upsmon line";
    EXPECT_EQ(Ask(admin, "SET VAR ups1 ups.id \"new\""), "ERR READONLY\n");
    EXPECT_EQ(Ask(admin, "SET VAR ups1 nothing 1"), "ERR VAR-NOT-SUPPORTED\n");
    // mon2 gets ACCESS-DENIED where admin gets READONLY, so the right to set variables is judged
    // before the variable itself.
    EXPECT_EQ(Ask(secondary, "SET VAR ups1 ups.id x"), "ERR ACCESS-DENIED\n");

    EXPECT_EQ(Ask(primary, "FSD ups1"), "OK FSD-SET\n");
    // FSD marks only ups1, ahead of the unit's own status word.
    EXPECT_EQ(Ask("GET VAR ups1 ups.status"), "VAR ups1 ups.status \"FSD OL\"\n");
    EXPECT_EQ(Ask("GET VAR ups2 ups.status"), "VAR ups2 ups.status \"OL\"\n");

    // A dropped connection gives up its login; LOGOUT says goodbye first.
    Protocol.CloseSession(secondary);
    EXPECT_EQ(Ask("GET NUMLOGINS ups1"), "NUMLOGINS ups1 1\n");
    EXPECT_EQ(Ask(primary, "LOGOUT"), "OK Goodbye\n");
    EXPECT_TRUE(primary.Finished);
}

// What clients of upsd count on: staleness for every request about a unit
// whose values are not known, names in any case answered as sent, trailing
// words ignored, a description for any name.
TEST_F(NutProtocolFixture, AnswersWhereClientsOfUpsdCountOnIt)
{
    TNutSession &admin = LoggedIn("admin", "s3cret");
    const struct {
        QByteArray request;
        QByteArray reply;
    } cases[] = {
        {"PROTVER", "1.3\n"},
        {"", "ERR UNKNOWN-COMMAND\n"},
        {"   ", "ERR UNKNOWN-COMMAND\n"},
        {"GET VAR UPS1 UPS.STATUS", "VAR UPS1 UPS.STATUS \"OL\"\n"},
        {"GET TYPE Ups1 UPS.LOAD", "TYPE Ups1 UPS.LOAD NUMBER\n"},
        {"GET DESC UPS1 Ups.Status", "DESC UPS1 Ups.Status \"UPS status\"\n"},
        {"GET DESC ups1 no.such.thing", "DESC ups1 no.such.thing \"Description unavailable\"\n"},
        {"GET CMDDESC UPS1 LOAD.OFF", "CMDDESC UPS1 LOAD.OFF \"Turn off the load immediately\"\n"},
        {"GET NUMLOGINS UPS2", "NUMLOGINS UPS2 0\n"},
        {"GET UPSDESC UPS1", "UPSDESC UPS1 \"UPS-01\"\n"},
        {"LIST RW UPS1", "BEGIN LIST RW UPS1\nEND LIST RW UPS1\n"},
        {"LIST ENUM UPS1 UPS.STATUS", "BEGIN LIST ENUM UPS1 UPS.STATUS\nEND LIST ENUM UPS1 UPS.STATUS\n"},
        {"LIST CLIENT UPS1", "BEGIN LIST CLIENT UPS1\nEND LIST CLIENT UPS1\n"},
        {"GET VAR ups1 ups.status and more", "VAR ups1 ups.status \"OL\"\n"},
        {"GET NUMLOGINS ups1 extra", "NUMLOGINS ups1 0\n"},
        {"LIST UPS now", "BEGIN LIST UPS\nUPS ups1 \"UPS-01\"\nUPS ups2 \"\xe4\xb8\x9c\xe5\x8c\xba\"\n"
                          "UPS ups7 \"Spare\"\nUPS ups8 \"Just found\"\nEND LIST UPS\n"},
        {"LIST RW ups1 extra", "BEGIN LIST RW ups1\nEND LIST RW ups1\n"},
        {"GET TRACKING", "OFF\n"},
        {"GET TRACKING 8d1f", "ERR FEATURE-NOT-CONFIGURED\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Ask(c.request), c.reply) << c.request.toStdString();
    // LIST VAR echoes the unit name as sent, UPS1, in every line.
    const QByteArray list = Ask("LIST VAR UPS1");
    EXPECT_TRUE(list.startsWith("BEGIN LIST VAR UPS1\nVAR UPS1 battery.charge \"100\"\n")) << list.toStdString();
    EXPECT_TRUE(list.endsWith("\nVAR UPS1 ups.status \"OL\"\nEND LIST VAR UPS1\n")) << list.toStdString();

    // A lost unit (7), and one whose state is not read yet (8): an all-zero
    // record would read as OFF.
    const QByteArray aboutUnit[] = {
        "GET VAR %1 ups.status", "GET VAR %1 input.voltage", "LIST VAR %1",   "LIST CMD %1",
        "LIST RW %1",            "LIST ENUM %1 ups.status",  "LIST RANGE %1 ups.status",
        "GET TYPE %1 ups.load",  "GET DESC %1 ups.status",   "GET CMDDESC %1 load.off",
        "GET NUMLOGINS %1",
    };
    // Each template's %1 is filled with the unit name, for example GET VAR ups7 ups.status; even
    // GET DESC and GET CMDDESC, which answer for any name on a fresh unit, report DATA-STALE here.
    for (const char *unit : {"ups7", "UPS8"}) {
        for (const QByteArray &request : aboutUnit) {
            const QByteArray line = QString::fromLatin1(request).arg(QLatin1String(unit)).toLatin1();
            EXPECT_EQ(Ask(line), "ERR DATA-STALE\n") << line.toStdString();
        }
        // A set and a command from a user who may send them are stale too, and nothing is queued.
        EXPECT_EQ(Ask(admin, "SET VAR " + QByteArray(unit) + " ups.id x"), "ERR DATA-STALE\n") << unit;
        EXPECT_EQ(Ask(admin, "INSTCMD " + QByteArray(unit) + " load.off"), "ERR DATA-STALE\n") << unit;
    }
    EXPECT_TRUE(Ask("GET UPSDESC ups8").startsWith("UPSDESC ups8 ")) << "the name is no value of the unit";
    EXPECT_FALSE(State.CmdQueue.AnyPending());

    // Once its state is read, its values are served.
    State.UpsInfo[8].StateRead = true;
    EXPECT_EQ(Ask("GET VAR ups8 ups.status"), "VAR ups8 ups.status \"OFF\"\n");
}

// upscmd -w: SET TRACKING ON, INSTCMD answers with an id, GET TRACKING tells
// what became of the command until it is settled.
TEST_F(NutProtocolFixture, TrackedCommandsTellWhetherTheUnitAnsweredThem)
{
    TNutSession &admin = LoggedIn("admin", "s3cret");
    // Tracking is switched per session and needs a user name; the word matches in any case (on),
    // and anything but ON or OFF is refused.
    EXPECT_EQ(Ask(admin, "SET TRACKING MAYBE"), "ERR INVALID-ARGUMENT\n");
    EXPECT_EQ(Ask(admin, "SET TRACKING"), "ERR INVALID-ARGUMENT\n");
    EXPECT_EQ(Ask(admin, "SET TRACKING on"), "OK\n");
    EXPECT_EQ(Ask(admin, "GET TRACKING"), "ON\n");
    EXPECT_EQ(Ask("GET TRACKING"), "OFF\n") << "each connection chooses for itself";
    EXPECT_EQ(Ask("SET TRACKING ON"), "ERR USERNAME-REQUIRED\n");

    const auto track = [&](const QByteArray &request) {
        const QByteArray reply = Ask(admin, request);
        EXPECT_TRUE(reply.startsWith("OK TRACKING ")) << reply.toStdString();
        // The id follows the 12 characters of "OK TRACKING " and loses its line end to trimmed();
        // 36 characters fit the 8-4-4-4-12 form with its hyphens.
        const QByteArray id = reply.mid(12).trimmed();
        EXPECT_EQ(id.size(), 36) << "a UUID, as upscmd expects";
        return id;
    };
    const QByteArray answered = track("INSTCMD ups1 test.battery.start 30");
    EXPECT_EQ(Ask(admin, "GET TRACKING " + answered), "PENDING\n");
    // Taking the command from the queue leaves it PENDING; only NoteAnswered makes it SUCCESS, and
    // the id matches in any case.
    ASSERT_TRUE(State.CmdQueue.TakeNext());
    EXPECT_EQ(Ask(admin, "GET TRACKING " + answered), "PENDING\n");
    State.CmdQueue.NoteAnswered();
    EXPECT_EQ(Ask(admin, "GET TRACKING " + answered.toUpper()), "SUCCESS\n");

    const QByteArray unanswered = track("INSTCMD ups2 load.on");
    EXPECT_NE(unanswered, answered);
    ASSERT_TRUE(State.CmdQueue.TakeNext());
    State.CmdQueue.TakeNext(); // the master moved on without a reply
    // A command taken but not answered before the next take reads ERR FAILED, while the settled
    // one keeps SUCCESS.
    EXPECT_EQ(Ask(admin, "GET TRACKING " + unanswered), "ERR FAILED\n");
    EXPECT_EQ(Ask(admin, "GET TRACKING " + answered), "SUCCESS\n");
    EXPECT_EQ(Ask(admin, "GET TRACKING 00000000-0000-0000-0000-000000000000"), "ERR UNKNOWN\n");

    EXPECT_EQ(Ask(admin, "SET TRACKING OFF"), "OK\n");
    // With tracking off, INSTCMD answers a plain OK, and GET TRACKING refuses even a known id.
    EXPECT_EQ(Ask(admin, "INSTCMD ups1 load.off"), "OK\n");
    EXPECT_EQ(Ask(admin, "GET TRACKING " + answered), "ERR FEATURE-NOT-CONFIGURED\n");
}

// With MaxAge 0 the limit is three state sweeps but never less than 15 s: a 4000 ms sweep gives 12
// s, so 15 s holds, and a 10000 ms sweep gives 30 s. A nonzero MaxAge is itself the limit in
// seconds, even below three sweeps (5 s against 60 s sweeps). An age equal to the limit is still
// fresh.
TEST_F(NutProtocolFixture, StateOlderThanMaxAgeMakesTheDataStale)
{
    const struct {
        int maxAge;     // s, the setting
        qint64 sweepMs; // the last state sweep, -1 none
        qint64 ageMs;   // since the state was read
        bool stale;
    } cases[] = {
        {0, -1, 15000, false}, {0, -1, 15001, true},     // no sweep yet: 15 s
        {0, 4000, 15000, false}, {0, 4000, 15001, true}, // three short sweeps are less than 15 s
        {0, 10000, 30000, false}, {0, 10000, 30001, true},
        {60, 10000, 60000, false}, {60, 10000, 60001, true},
        {5, 60000, 5001, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxAge << " s, sweep " << c.sweepMs << " ms, age " << c.ageMs << " ms");
        Protocol.SetMaxAge(c.maxAge);
        State.Engine.LastStateSweepMs = c.sweepMs;
        // The read time is set back from the fixture's wall clock by the case's age.
        State.UpsInfo[1].StateReadMs = WallNowMs - c.ageMs;
        const QByteArray reply = Ask("GET VAR ups1 ups.status");
        if (c.stale)
            EXPECT_EQ(reply, "ERR DATA-STALE\n");
        else
            EXPECT_EQ(reply, "VAR ups1 ups.status \"OL\"\n");
        EXPECT_TRUE(Ask("GET VAR ups2 ups.status").startsWith("VAR ")) << "a state never stamped is not judged by age";
    }
}

TEST_F(NutProtocolFixture, StartTlsIsAnsweredAsUpsdWithSslAnswersIt)
{
    // Without a certificate the answer stays what it was.
    EXPECT_EQ(Ask("STARTTLS"), "ERR FEATURE-NOT-CONFIGURED\n");
    EXPECT_FALSE(Session->TlsRequested);

    // Once TlsOffered is set, STARTTLS in any case sets TlsRequested; a repeat is refused both
    // while TLS is only requested and once the session is Encrypted.
    TNutSession &offered = Protocol.OpenSession("127.0.0.1");
    offered.TlsOffered = true;
    EXPECT_EQ(Ask(offered, "starttls"), "OK STARTTLS\n");
    EXPECT_TRUE(offered.TlsRequested);
    // Asked again during or after the handshake.
    EXPECT_EQ(Ask(offered, "STARTTLS"), "ERR ALREADY-SSL-MODE\n");
    offered.Encrypted = true;
    EXPECT_EQ(Ask(offered, "STARTTLS"), "ERR ALREADY-SSL-MODE\n");
}

TEST_F(NutProtocolFixture, WithRequireTlsNoCredentialTravelsInClearFromAnotherHost)
{
    struct {
        bool NeedTls;
        bool Encrypted;
        const char *Reply; // to each of USERNAME, PASSWORD, LOGIN
    } const cases[] = {
        {true, false, "ERR ACCESS-DENIED\n"},
        {true, true, nullptr},
        {false, false, nullptr}, // loopback, or RequireTls=0
    };
    // A session that needs TLS for credentials but is not encrypted refuses USERNAME, PASSWORD and
    // LOGIN and keeps neither name nor password; once encrypted, or when TLS is not needed, all
    // three succeed and count a login.
    for (const auto &c : cases) {
        TNutSession &session = Protocol.OpenSession("192.0.2.7");
        session.CredentialsNeedTls = c.NeedTls;
        session.Encrypted = c.Encrypted;
        if (c.Reply != nullptr) {
            for (const char *line : {"USERNAME mon", "PASSWORD m", "LOGIN ups1"})
                EXPECT_EQ(Ask(session, line), c.Reply) << line;
            EXPECT_FALSE(session.UserName || session.Password);
            EXPECT_EQ(Protocol.NumLogins(1), 0);
        } else {
            EXPECT_EQ(Ask(session, "USERNAME mon"), "OK\n");
            EXPECT_EQ(Ask(session, "PASSWORD m"), "OK\n");
            EXPECT_EQ(Ask(session, "LOGIN ups1"), "OK\n");
            EXPECT_EQ(Protocol.NumLogins(1), 1);
            // Closing the session drops its login, so the next case starts from zero logins on
            // unit 1.
            Protocol.CloseSession(session);
        }
        // What needs no credentials is served either way.
        TNutSession &reader = Protocol.OpenSession("192.0.2.7");
        reader.CredentialsNeedTls = c.NeedTls;
        EXPECT_EQ(Ask(reader, "GET VAR ups1 ups.status"), "VAR ups1 ups.status \"OL\"\n");
    }
}

// The parameter block as upsrw sees it: each parameter the unit has sent is a
// writable variable with the model parameter window's choices or bounds, and
// SET VAR queues the window's write followed by a read of the block.
class NutParametersFixture : public NutProtocolFixture
{
protected:
    // Each pair goes both into the raw registers and, through StoreParaRegister, into the decoded
    // Para record.
    NutParametersFixture()
    {
        TUpsInfo &rec = State.UpsInfo[1];
        const std::pair<std::uint32_t, std::uint16_t> registers[] = {
            {40002, 1},  {40004, 0},   {40005, 230}, {40006, 50},   {40007, 3},   {40008, 1},   {40011, 5},
            {40012, 15}, {40013, 65506}, {40014, 20}, {40015, 32},  {40017, 2},   {40018, 235}, {40019, 225},
            {40020, 175}, {40021, 100}, {40023, 20}, {40025, 120}, {40027, 4096},
        };
        for (const auto &[reg, value] : registers) {
            rec.Raw.Set(reg, value);
            StoreParaRegister(rec.Para, reg, value);
        }
    }
};

TEST_F(NutParametersFixture, ListsTheParametersAsWritableVariablesWithTheWindowsChoices)
{
    // Values appear decoded: battery.packs 2 from 40017, cutoff 1.75 from 175 in 40020, float
    // voltage 2.25 from 225 in 40019, and transfer low -30 from 65506 in 40013 (65506 − 65536).
    const QByteArray rw = Ask("LIST RW ups1");
    for (const char *line : {"RW ups1 output.voltage.nominal \"230\"\n", "RW ups1 battery.packs \"2\"\n",
                             "RW ups1 battery.voltage.cutoff \"1.75\"\n", "RW ups1 ups.beeper.status \"disabled\"\n",
                             "RW ups1 battery.charger.boost.status \"enabled\"\n", "RW ups1 ups.workmode \"normal\"\n",
                             "RW ups1 input.bypass.transfer.low \"-30\"\n", "RW ups1 output.voltage.trim \"2\"\n",
                             "RW ups1 battery.charger.float.voltage \"2.25\"\n"})
        EXPECT_TRUE(rw.contains(line)) << line << "\n" << rw.toStdString();
    EXPECT_FALSE(rw.contains("ups.operation.mode")) << "only the model with register 40029 has it";
    EXPECT_FALSE(rw.contains("ups.status"));
    EXPECT_EQ(Ask("LIST RW ups2"), "BEGIN LIST RW ups2\nEND LIST RW ups2\n") << "no parameter read from it yet";
    // battery.capacity, 100 from 40021, is listed among the read values as well.
    EXPECT_TRUE(Ask("LIST VAR ups1").contains("VAR ups1 battery.capacity \"100\"\n"));

    // ENUM variables offer fixed choices, RANGE ones bounds and NUMBER ones a free value, while
    // read-only values keep their plain type; a NUMBER variable such as the cutoff can still list
    // a range (1.20 to 1.90), and an ENUM one lists an empty range.
    const struct {
        QByteArray request;
        QByteArray reply;
    } cases[] = {
        {"GET TYPE ups1 output.voltage.nominal", "TYPE ups1 output.voltage.nominal RW ENUM\n"},
        {"GET TYPE ups1 battery.packs", "TYPE ups1 battery.packs RW RANGE\n"},
        {"GET TYPE ups1 battery.voltage.cutoff", "TYPE ups1 battery.voltage.cutoff RW NUMBER\n"},
        {"GET TYPE ups1 ups.load", "TYPE ups1 ups.load NUMBER\n"},
        {"GET DESC ups1 battery.packs", "DESC ups1 battery.packs \"Battery Group\"\n"},
        {"GET DESC ups1 ups.beeper.status", "DESC ups1 ups.beeper.status \"Staus Control: buzzer\"\n"},
        // A unit at 230 V offers the bypass upper limits up to 20 %.
        {"LIST ENUM ups1 input.bypass.transfer.high",
         "BEGIN LIST ENUM ups1 input.bypass.transfer.high\nENUM ups1 input.bypass.transfer.high \"10\"\n"
         "ENUM ups1 input.bypass.transfer.high \"15\"\nENUM ups1 input.bypass.transfer.high \"20\"\n"
         "END LIST ENUM ups1 input.bypass.transfer.high\n"},
        {"LIST ENUM ups1 ups.workmode",
         "BEGIN LIST ENUM ups1 ups.workmode\nENUM ups1 ups.workmode \"normal\"\nENUM ups1 ups.workmode \"eco\"\n"
         "ENUM ups1 ups.workmode \"parallel\"\nEND LIST ENUM ups1 ups.workmode\n"},
        {"LIST RANGE ups1 battery.voltage.cutoff",
         "BEGIN LIST RANGE ups1 battery.voltage.cutoff\nRANGE ups1 battery.voltage.cutoff \"1.20\" \"1.90\"\n"
         "END LIST RANGE ups1 battery.voltage.cutoff\n"},
        // 100 Ah in 2 groups: a quarter of 200 A at most.
        {"LIST RANGE ups1 battery.charger.current.max",
         "BEGIN LIST RANGE ups1 battery.charger.current.max\nRANGE ups1 battery.charger.current.max \"0\" \"50\"\n"
         "END LIST RANGE ups1 battery.charger.current.max\n"},
        {"LIST RANGE ups1 ups.parallel.redundancy",
         "BEGIN LIST RANGE ups1 ups.parallel.redundancy\nRANGE ups1 ups.parallel.redundancy \"0\" \"2\"\n"
         "END LIST RANGE ups1 ups.parallel.redundancy\n"},
        {"LIST RANGE ups1 ups.workmode", "BEGIN LIST RANGE ups1 ups.workmode\nEND LIST RANGE ups1 ups.workmode\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Ask(c.request), c.reply) << c.request.toStdString();
}

TEST_F(NutParametersFixture, SetVarQueuesTheWindowsWriteOnlyForAValueTheWindowTakes)
{
    TNutSession &admin = LoggedIn("admin", "s3cret");
    TNutSession &tester = LoggedIn("tester", "t");
    // The tester may not set variables. A value is refused outside the choices and bounds that
    // LIST ENUM and LIST RANGE show: 9 or 0 groups, 51 A over 50, 25 % beyond 20 and a cutoff of
    // 1.95 above 1.90 are all out, as are nan and off for the beeper; ups.load is read-only.
    const struct {
        TNutSession *session;
        QByteArray request;
        QByteArray reply;
        std::uint32_t reg;    // 0: nothing queued
        std::uint16_t value;
    } cases[] = {
        {&tester, "SET VAR ups1 battery.packs 3", "ERR ACCESS-DENIED\n", 0, 0},
        {&admin, "SET VAR ups1 battery.packs 9", "ERR INVALID-VALUE\n", 0, 0},
        {&admin, "SET VAR ups1 battery.packs 0", "ERR INVALID-VALUE\n", 0, 0},
        {&admin, "SET VAR ups1 battery.packs x", "ERR INVALID-VALUE\n", 0, 0},
        {&admin, "SET VAR ups1 battery.charger.current.max 51", "ERR INVALID-VALUE\n", 0, 0},
        {&admin, "SET VAR ups1 input.bypass.transfer.high 25", "ERR INVALID-VALUE\n", 0, 0},
        {&admin, "SET VAR ups1 battery.voltage.cutoff 1.95", "ERR INVALID-VALUE\n", 0, 0},
        {&admin, "SET VAR ups1 battery.voltage.cutoff nan", "ERR INVALID-VALUE\n", 0, 0},
        {&admin, "SET VAR ups1 ups.beeper.status off", "ERR INVALID-VALUE\n", 0, 0},
        {&admin, "SET VAR ups1 ups.load 10", "ERR READONLY\n", 0, 0},
        {&admin, "SET VAR ups1 battery.packs 3", "OK\n", 40017, 3},
        {&admin, "SET VAR ups1 BATTERY.VOLTAGE.CUTOFF 1.85", "OK\n", 40020, 185},
        {&admin, "SET VAR ups1 input.bypass.transfer.low -20", "OK\n", 40013, 65516},
        {&admin, "SET VAR ups1 battery.charger.float.voltage 2.27", "OK\n", 40019, 227},
        // The other switch of the register keeps the unit's setting (buzzer disabled).
        {&admin, "SET VAR ups1 battery.charger.boost.status disabled", "OK\n", 40027, 12288},
        {&admin, "SET VAR ups1 ups.beeper.status enabled", "OK\n", 40027, 0},
        {&admin, "SET VAR ups1 ups.workmode eco", "OK\n", 40004, 1},
    };
    for (const auto &c : cases) {
        // The queue is emptied per case, so TakeNext finds only the two commands this SET queued.
        State.CmdQueue = TCommandQueue{};
        EXPECT_EQ(Ask(*c.session, c.request), c.reply) << c.request.toStdString();
        if (c.reg == 0) {
            EXPECT_FALSE(State.CmdQueue.AnyPending()) << c.request.toStdString();
            continue;
        }
        const std::optional<TUpsCommand> write = State.CmdQueue.TakeNext();
        ASSERT_TRUE(write) << c.request.toStdString();
        EXPECT_EQ(write->Addr, 1);
        EXPECT_EQ(write->FuncCode, 6);
        EXPECT_EQ(write->StartReg, c.reg) << c.request.toStdString();
        // Values are register words: 1.85 becomes 185, -20 becomes 65516 (65536 − 20) and 2.27
        // becomes 227. 40027 holds 4096, shown as beeper disabled and boost enabled; disabling the
        // boost gives 4096 + 8192 = 12288, keeping the buzzer's 4096, and enabling the beeper
        // gives 0.
        EXPECT_EQ(ParaRegisterValue(State.CmdQueue.ParaSetValue, c.reg), c.value) << c.request.toStdString();
        const std::optional<TUpsCommand> readBack = State.CmdQueue.TakeNext();
        ASSERT_TRUE(readBack) << c.request.toStdString();
        EXPECT_EQ(readBack->FuncCode, 3);
        // The read-back spans the whole block, 28 registers from 40001 to 40028, so the written
        // register is among them.
        EXPECT_EQ(readBack->StartReg, 40001u);
        EXPECT_EQ(readBack->RegCount, 28u);
    }
    EXPECT_TRUE(Logged.contains(
        QStringLiteral("NUT: admin@127.0.0.2 set battery.packs to 3 on ups1 (register 40017 = 3)")))
        << Logged.join(QLatin1Char('\n')).toStdString();

    // upsrw -w follows the write itself, not the read-back after it.
    EXPECT_EQ(Ask(admin, "SET TRACKING ON"), "OK\n");
    // With tracking on, the id belongs to the write: answering it alone gives SUCCESS while the
    // read-back is still queued.
    const QByteArray reply = Ask(admin, "SET VAR ups1 battery.packs 4");
    ASSERT_TRUE(reply.startsWith("OK TRACKING ")) << reply.toStdString();
    const QByteArray id = reply.mid(12).trimmed();
    ASSERT_TRUE(State.CmdQueue.TakeNext());
    State.CmdQueue.NoteAnswered();
    EXPECT_EQ(Ask(admin, "GET TRACKING " + id), "SUCCESS\n");
    ASSERT_TRUE(State.CmdQueue.TakeNext()); // the read-back goes out after it
}

TEST_F(NutParametersFixture, ModelNamesChangeTheChoicesAndTheWritesAsInTheWindow)
{
    // The model name changes what is served. With the first name, register 40029's 2 reads as
    // frequency-variable. With the second, that variable is gone and a capacity write is preceded
    // by a write to register 50000. With the third, 120 becomes a nominal choice and 230 is
    // refused.
    State.ModelName = QStringLiteral("QMX960LD");
    TUpsInfo &rec = State.UpsInfo[1];
    rec.Raw.Set(40029, 2);
    rec.Para.OperationMode = 2;
    EXPECT_EQ(Ask("GET VAR ups1 ups.operation.mode"), "VAR ups1 ups.operation.mode \"frequency-variable\"\n");

    State.ModelName = QStringLiteral("VTR5400");
    EXPECT_EQ(Ask("GET VAR ups1 ups.operation.mode"), "ERR VAR-NOT-SUPPORTED\n");
    TNutSession &admin = LoggedIn("admin", "s3cret");
    EXPECT_EQ(Ask(admin, "SET VAR ups1 battery.capacity 200"), "OK\n");
    // This model takes register 50000 ahead of every parameter.
    EXPECT_EQ(State.CmdQueue.TakeNext()->StartReg, 50000u);
    EXPECT_EQ(State.CmdQueue.TakeNext()->StartReg, 40021u);
    // The read-back of the block still comes last.
    EXPECT_EQ(State.CmdQueue.TakeNext()->StartReg, 40001u);

    State.ModelName = QStringLiteral("QMX480");
    EXPECT_TRUE(Ask("LIST ENUM ups1 output.voltage.nominal").contains("ENUM ups1 output.voltage.nominal \"120\"\n"));
    EXPECT_EQ(Ask(admin, "SET VAR ups1 output.voltage.nominal 230"), "ERR INVALID-VALUE\n");
}

TEST_F(NutParametersFixture, AnAsciiProtocolHasNoParametersToWrite)
{
    // Under the ASCII protocol the parameters are not writable although their registers are known:
    // LIST RW is empty, and SET VAR answers VAR-NOT-SUPPORTED rather than READONLY.
    State.Settings.PortInfo.Protocol = 0;
    EXPECT_EQ(Ask("LIST RW ups1"), "BEGIN LIST RW ups1\nEND LIST RW ups1\n");
    TNutSession &admin = LoggedIn("admin", "s3cret");
    EXPECT_EQ(Ask(admin, "SET VAR ups1 battery.packs 3"), "ERR VAR-NOT-SUPPORTED\n");
    EXPECT_FALSE(State.CmdQueue.AnyPending());
}
