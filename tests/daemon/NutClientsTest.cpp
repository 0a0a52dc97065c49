// The NUT server of orvand as the field's own clients see it: Debian's
// nut-client (upsc, upscmd, upsmon) against orvand on loopback, polling the
// simulator on a pty.
#include "support/DaemonProcess.h"
#include "support/EventWait.h"
#include "support/UpsSimProcess.h"
#include "support/UpsmonLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const QString kUpsmon = QStringLiteral("/lib/nut/upsmon");

class NutClientsOnSim : public ::testing::Test
{
protected:
    // One simulator and one daemon per test; the helpers below that take a unit or a host reach
    // the daemon at the NUT port it reported, so Start must have run first.
    UpsSimProcess Sim;
    DaemonProcess Daemon;

    // The order matters: the simulator must be up before WriteSettings can point the daemon at its
    // port path, and the settings, devices and optional users are all written before the daemon
    // starts and reads them.
    void Start(const QStringList &simArguments, const std::vector<std::pair<quint8, QString>> &devices,
               const QByteArray &users = {}, const QByteArray &extraIni = {})
    {
        // Only checks that upsc could be run at all; its exit code for -h is not required to be
        // zero.
        ASSERT_TRUE(RunProgram(QStringLiteral("upsc"), {QStringLiteral("-h")}).ExitCode >= 0)
            << "upsc is missing: scripts/deps.sh installs nut-client";
        // Every test of this fixture runs the simulator with --steady, followed by the test's own
        // arguments.
        ASSERT_TRUE(Sim.Start(QStringList{"--steady"} + simArguments)) << Sim.ErrorText().toStdString();
        Daemon.WriteSettings(Sim.PortPath(), extraIni);
        Daemon.WriteDevices(devices);
        // Tests that pass no users leave the users file unwritten.
        if (!users.isEmpty())
            Daemon.WriteUsers(users);
        ASSERT_TRUE(Daemon.Start()) << Daemon.Output().toStdString();
        // A zero port means the daemon opened no NUT listener; every client below would then be
        // aimed at port 0.
        ASSERT_NE(Daemon.NutPort(), 0) << Daemon.Output().toStdString();
    }

    ClientRun Upsc(const QStringList &arguments) { return RunProgram(QStringLiteral("upsc"), arguments); }

    // Only stdout is read, so the error text of a stale or unknown unit is not part of the result;
    // a failing query simply gives no flags.
    QString Status(int addr) { return Upsc({Daemon.Ups(addr), QStringLiteral("ups.status")}).Out.trimmed(); }

    // Asks every 200 ms, so a slow machine does not spawn clients in a loop.
    bool WaitForStatus(int addr, const QString &flag, int timeoutMs = 30000)
    {
        // The status is split on single spaces and one flag is looked for, e.g. "OL CAL" gives
        // ["OL", "CAL"], so WaitForStatus(1, "CAL") holds.
        return WaitUntilSpaced([&] { return Status(addr).split(QLatin1Char(' ')).contains(flag); }, 200, timeoutMs);
    }

    // Used where upsc needs a bare host (-l, -L) or a name that Daemon.Ups does not build, such as
    // "ups9@".
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Daemon.NutPort()); }
};

// Splits each "name: value" line at its first ": ", so "device.description: East 2" maps
// device.description to "East 2" and a value may itself contain ": ". A line without ": " becomes
// a key with an empty value, and a repeated name keeps its last value.
QMap<QString, QString> Variables(const QString &upscOutput)
{
    QMap<QString, QString> out;
    for (const QString &line : upscOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out.insert(line.section(QStringLiteral(": "), 0, 0), line.section(QStringLiteral(": "), 1));
    return out;
}

// Splits on any run of whitespace and drops empty pieces: "OL  CAL\n" gives ["OL", "CAL"], and an
// empty string gives an empty list.
QStringList Flags(const QString &status)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return status.split(blanks, Qt::SkipEmptyParts);
}

// The name goes into upsmon's RUN_AS_USER line; "root" is used only when the uid has no passwd
// entry.
QString CurrentUser()
{
    const passwd *entry = ::getpwuid(::getuid());
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("root");
}

} // namespace

TEST_F(NutClientsOnSim, UpscListsTheBusAndShowsAUnit)
{
    // Unit 3 is listed but does not answer. (The names are plain ASCII: the
    // parser of NUT 2.8.0's clients drops every byte above 127, so a UTF-8
    // name reaches them without its non-ASCII letters.)
    Start({"--units", "1,2"}, {{1, QStringLiteral("UPS-01")}, {2, QStringLiteral("East 2")}, {3, QStringLiteral("Spare")}});
    // Both answering units must show OL before anything is compared, so the values below come from
    // read state and not from an empty record.
    ASSERT_TRUE(WaitForStatus(1, QStringLiteral("OL"))) << Daemon.Output().toStdString();
    ASSERT_TRUE(WaitForStatus(2, QStringLiteral("OL")));

    // Unit 3 is listed although the simulator runs only units 1 and 2: the list comes from the
    // device file, and -L adds each configured description.
    EXPECT_EQ(Upsc({QStringLiteral("-l"), Host()}).Out, QStringLiteral("ups1\nups2\nups3\n"));
    EXPECT_EQ(Upsc({QStringLiteral("-L"), Host()}).Out, QStringLiteral("ups1: UPS-01\nups2: East 2\nups3: Spare\n"));

    const ClientRun all = Upsc({Daemon.Ups(1)});
    ASSERT_EQ(all.ExitCode, 0) << all.Err.toStdString();
    const QMap<QString, QString> values = Variables(all.Out);
    // Every expected value is compared as an exact string, so formatting such as "220.0" against
    // "220" counts as a mismatch.
    const std::pair<const char *, const char *> expected[] = {
        {"device.type", "ups"},           {"device.description", "UPS-01"}, {"ups.id", "1"},
        {"ups.status", "OL"},             {"input.voltage", "220.0"},       {"input.L3-N.voltage", "220.0"},
        {"output.voltage", "220.0"},      {"output.frequency", "50.0"},     {"ups.load", "40"},
        {"ups.L2.load", "40"},            {"battery.charge", "100"},        {"battery.runtime.low", "300"},
        {"driver.name", "orvan"},         {"driver.version", "1.0.0.1"},   {"driver.parameter.protocol", "modbus-rtu"},
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(values.value(QLatin1String(name)), QLatin1String(value)) << name << "\n" << all.Out.toStdString();
    // battery.runtime is only required to be a positive number, not a fixed string.
    EXPECT_GT(values.value(QStringLiteral("battery.runtime")).toInt(), 0);
    EXPECT_EQ(Variables(Upsc({Daemon.Ups(2)}).Out).value(QStringLiteral("device.description")), QStringLiteral("East 2"));

    // A unit that is configured but never answers must make upsc fail with "Data stale".
    const ClientRun stale = Upsc({Daemon.Ups(3)});
    EXPECT_NE(stale.ExitCode, 0);
    EXPECT_TRUE(stale.Err.contains(QStringLiteral("Data stale"))) << stale.Err.toStdString();
    // ups9 is in no device file, which upsc must report as an unknown UPS.
    const ClientRun unknown = Upsc({QStringLiteral("ups9@") + Host()});
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("Unknown UPS"))) << unknown.Err.toStdString();
}

TEST_F(NutClientsOnSim, UpscmdStartsABatteryTestOnlyWithTheRightPassword)
{
    // The simulator runs with --verbose here, and the checks below search its error output for the
    // frames it received.
    Start({"--units", "1", "--verbose"}, {{1, QStringLiteral("UPS-01")}},
          "[admin]\n  password = \"s3cret\"\n  instcmds = test.battery.start\n");
    ASSERT_TRUE(WaitForStatus(1, QStringLiteral("OL")));
    // Only the password varies between the two calls; user, unit, command and its argument of 30
    // are the same.
    const auto upscmd = [&](const char *password) {
        return RunProgram(QStringLiteral("upscmd"), {QStringLiteral("-u"), QStringLiteral("admin"), QStringLiteral("-p"),
                                                     QLatin1String(password), Daemon.Ups(1),
                                                     QStringLiteral("test.battery.start"), QStringLiteral("30")});
    };
    // Register 20003 (0x4E22) written with 30 seconds, as the battery test window writes it.
    const QByteArray testWrite = QByteArrayLiteral("RX 01 06 4E 22 00 1E");

    const ClientRun refused = upscmd("wrong");
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("ERR ACCESS-DENIED"))) << refused.Err.toStdString();
    // The poll goes on for a few rounds and no write goes out.
    const int pollsBefore = static_cast<int>(Sim.ErrorOutput().count("RX 01 04"));
    ASSERT_TRUE(WaitUntil([&] { return Sim.ErrorOutput().count("RX 01 04") >= pollsBefore + 8; }, 20000));
    // Function 06 is the Modbus single-register write; no such frame may reach the simulator after
    // the refused attempt.
    EXPECT_FALSE(Sim.ErrorOutput().contains("RX 01 06"));

    const ClientRun accepted = upscmd("s3cret");
    EXPECT_EQ(accepted.ExitCode, 0) << accepted.Err.toStdString();
    // upscmd reports its answer on stderr, so "OK" is looked for there.
    EXPECT_TRUE(accepted.Err.contains(QStringLiteral("OK"))) << accepted.Err.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Sim.ErrorOutput().contains(testWrite); }, 20000));
    EXPECT_TRUE(WaitForStatus(1, QStringLiteral("CAL"))) << Status(1).toStdString();
    // The daemon logs user, peer address, command, argument and unit for the queued command, but
    // never the password.
    EXPECT_TRUE(Daemon.Output().contains(QStringLiteral("admin@127.0.0.1 queued test.battery.start 30 for ups1")));
    EXPECT_FALSE(Daemon.Output().contains(QStringLiteral("s3cret")));
}

TEST_F(NutClientsOnSim, UpscmdWaitsUntilTheUnitCarriedOutTheCommand)
{
    Start({"--units", "1"}, {{1, QStringLiteral("UPS-01")}},
          "[admin]\n  password = \"s3cret\"\n  instcmds = ALL\n");
    ASSERT_TRUE(WaitForStatus(1, QStringLiteral("OL")));
    // -w makes upscmd wait for the command's result and -t 20 bounds that wait; the 30000 ms given
    // to RunProgram is longer, so upscmd should finish on its own first.
    const ClientRun waited = RunProgram(QStringLiteral("upscmd"),
                                        {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("20"),
                                         QStringLiteral("-u"), QStringLiteral("admin"), QStringLiteral("-p"),
                                         QStringLiteral("s3cret"), Daemon.Ups(1), QStringLiteral("test.battery.start"),
                                         QStringLiteral("30")},
                                        30000);
    EXPECT_EQ(waited.ExitCode, 0) << waited.Out.toStdString() << waited.Err.toStdString();
    // The word may land on either stream, so both are searched together.
    EXPECT_TRUE((waited.Out + waited.Err).contains(QStringLiteral("SUCCESS"))) << waited.Err.toStdString();
    EXPECT_TRUE(WaitForStatus(1, QStringLiteral("CAL"))) << Status(1).toStdString();
}

// Until a unit's state is read (after the start, after its link returns)
// its record holds zeros, which would read as a unit whose output is off.
TEST_F(NutClientsOnSim, NoOffIsServedBeforeAUnitsStateIsRead)
{
    // Replies 400 ms late (within the 500 ms the engine waits) keep the
    // unit between its first reply and its status block for a while.
    Start({"--units", "1", "--commands", "--set", "1:delay=400"}, {{1, QStringLiteral("UPS-01")}});
    // Holds each answer that differs from the one before, for the failure message and for the
    // final check over every answer seen.
    QStringList seen;
    const auto untilOnline = [&] {
        const ClientRun run = Upsc({Daemon.Ups(1), QStringLiteral("ups.status")});
        // On failure the part after "Error: " is kept, so "Error: Data stale" is recorded as "Data
        // stale".
        const QString answer = run.ExitCode == 0 ? run.Out.trimmed() : run.Err.section(QStringLiteral("Error: "), 1).trimmed();
        // Only consecutive repeats are dropped: OL, Data stale, OL stays three entries.
        if (seen.isEmpty() || seen.back() != answer)
            seen << answer;
        return run.ExitCode == 0 && Flags(answer).contains(QStringLiteral("OL"));
    };
    ASSERT_TRUE(WaitUntilSpaced(untilOnline, 100, 30000)) << seen.join(QStringLiteral(" | ")).toStdString();

    // After silent=1 the test waits until upsc fails, i.e. the daemon has lost the unit; silent=0
    // then brings it back, and the second untilOnline wait covers the record being read again.
    ASSERT_TRUE(Sim.Command(QStringLiteral("1:silent=1"))) << Sim.ErrorText().toStdString();
    const auto stale = [&] { return Upsc({Daemon.Ups(1), QStringLiteral("ups.status")}).ExitCode != 0; };
    ASSERT_TRUE(WaitUntilSpaced(stale, 100, 30000));
    ASSERT_TRUE(Sim.Command(QStringLiteral("1:silent=0"))) << Sim.ErrorText().toStdString();
    ASSERT_TRUE(WaitUntilSpaced(untilOnline, 100, 30000)) << seen.join(QStringLiteral(" | ")).toStdString();

    // Every answer recorded across the start, the loss and the return must carry OL or be exactly
    // "Data stale"; any OFF flag or other error fails.
    for (const QString &answer : seen) {
        EXPECT_FALSE(Flags(answer).contains(QStringLiteral("OFF"))) << seen.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(Flags(answer).contains(QStringLiteral("OL")) || answer == QStringLiteral("Data stale"))
            << answer.toStdString();
    }
}

// Clients that hold one connection open and write names in their own case.
TEST_F(NutClientsOnSim, PyNutAndUpslogKeepTheirConnection)
{
    Start({"--units", "1"}, {{1, QStringLiteral("UPS-01")}});
    ASSERT_TRUE(WaitForStatus(1, QStringLiteral("OL")));

    // The script asks for UPS1 and Ups1 while the daemon lists ups1, and sleeps two seconds
    // between requests on the same client object, so names must match regardless of case and the
    // connection must stay open.
    const QString script = QStringLiteral(
        "import sys, time, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "import PyNUT\n"
        "nut = PyNUT.PyNUTClient(host='127.0.0.1', port=int(sys.argv[1]))\n"
        "print(nut.GetUPSList())\n"
        "print(nut.GetUPSVars('UPS1')[b'ups.status'].decode())\n"
        "time.sleep(2)\n"
        "print(sorted(nut.GetUPSCommands('Ups1')))\n"
        "print(nut.GetUPSVars('UPS1')[b'battery.charge'].decode())\n");
    // Debian's interpreter, which has Debian's python3-nut.
    const ClientRun pynut = RunProgram(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral("-c"), script, QString::number(Daemon.NutPort())}, 30000);
    ASSERT_EQ(pynut.ExitCode, 0) << pynut.Err.toStdString() << "(python3-nut is installed by scripts/deps.sh)";
    // The four commands come back sorted, and battery.charge still answers after the pause.
    EXPECT_EQ(pynut.Out, QStringLiteral("{b'ups1': b'UPS-01'}\nOL\n"
                                        "[b'load.off', b'load.on', b'test.battery.start', b'test.battery.stop']\n100\n"))
        << pynut.Out.toStdString();

    // upslog asks over one connection at each interval.
    QProcess upslog;
    // Merged channels put upslog's error messages in the same buffer as its log lines, so both
    // show in a failure message.
    upslog.setProcessChannelMode(QProcess::MergedChannels);
    DiesWithTest(upslog);
    // -l - writes the log to stdout, -i 2 asks every two seconds, and the format prints the status
    // in brackets followed by the charge.
    upslog.start(QStringLiteral("upslog"), {QStringLiteral("-s"), QStringLiteral("UPS1@") + Host(), QStringLiteral("-l"),
                                            QStringLiteral("-"), QStringLiteral("-i"), QStringLiteral("2"),
                                            QStringLiteral("-f"), QStringLiteral("[%VAR ups.status%] %VAR battery.charge%")});
    ASSERT_TRUE(upslog.waitForStarted(5000));
    QByteArray logged;
    EXPECT_TRUE(WaitUntil([&] {
        logged += upslog.readAll();
        // Three matching lines mean at least three intervals were answered.
        return logged.count("[OL] 100\n") >= 3;
    }, 30000)) << logged.toStdString();
    // No "NA" may appear anywhere in the log: every interval must have received both variables.
    EXPECT_FALSE(logged.contains("NA")) << logged.toStdString();
    upslog.kill();
    upslog.waitForFinished(5000);
}

TEST_F(NutClientsOnSim, UpsmonPrimaryShutsDownWhenTheBatteryRunsLow)
{
    ASSERT_TRUE(QFileInfo::exists(kUpsmon)) << "scripts/deps.sh installs nut-client";
    // A battery a quarter full that drains a hundred times faster than
    // real; it reaches its 10 minute pre-alarm within seconds.
    Start({"--units", "1", "--commands", "--speed", "100", "--set", "1:capacity=25,40022=10"},
          {{1, QStringLiteral("UPS-01")}}, "[monuser]\n  password = monpass\n  upsmon primary\n");
    ASSERT_TRUE(WaitForStatus(1, QStringLiteral("OL")));

    QTemporaryDir nut;
    const QString flagFile = nut.filePath(QStringLiteral("shutdown-ran"));
    const QString script = nut.filePath(QStringLiteral("shutdown.sh"));
    QFile scriptFile(script);
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    // The shutdown command only touches a flag file, which the test then waits for.
    scriptFile.write("#!/bin/sh\ntouch '" + flagFile.toUtf8() + "'\n");
    scriptFile.close();
    scriptFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Polling every second and FINALDELAY 0 keep the run short; the POWERDOWNFLAG path stays
    // inside the temporary directory.
    QByteArray config = "RUN_AS_USER " + CurrentUser().toUtf8() + "\n"
                        "MONITOR " + Daemon.Ups(1).toUtf8() + " 1 monuser monpass primary\n"
                        "MINSUPPLIES 1\nSHUTDOWNCMD \"" + script.toUtf8() + "\"\n"
                        "POLLFREQ 1\nPOLLFREQALERT 1\nHOSTSYNC 2\nDEADTIME 15\nFINALDELAY 0\n"
                        "POWERDOWNFLAG " + nut.filePath(QStringLiteral("killpower")).toUtf8() + "\n";
    // Nothing on the terminals of the machine's users.
    for (const char *type : {"ONLINE", "ONBATT", "LOWBATT", "FSD", "COMMOK", "COMMBAD", "SHUTDOWN", "REPLBATT", "NOCOMM", "NOPARENT"})
        config += QByteArray("NOTIFYFLAG ") + type + " SYSLOG\n";
    QFile configFile(nut.filePath(QStringLiteral("upsmon.conf")));
    ASSERT_TRUE(configFile.open(QIODevice::WriteOnly));
    configFile.write(config);
    configFile.close();
    // The file holds monuser's password, so only its owner may read it.
    configFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    // Declared before the process, so the lock is released only after upsmon has been destroyed.
    const UpsmonLock turn;
    QProcess upsmon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All four paths point at the temporary directory, so upsmon reads the configuration written
    // above and keeps its state and PID files there.
    for (const char *name : {"NUT_CONFPATH", "NUT_STATEPATH", "NUT_PIDPATH", "NUT_ALTPIDPATH"})
        environment.insert(QLatin1String(name), nut.path());
    upsmon.setProcessEnvironment(environment);
    upsmon.setProcessChannelMode(QProcess::MergedChannels);
    DiesWithTest(upsmon);
    upsmon.start(kUpsmon, {QStringLiteral("-D"), QStringLiteral("-p")});
    ASSERT_TRUE(upsmon.waitForStarted(5000));
    QByteArray upsmonOutput;
    // The output buffer is shared across calls, so a text seen while waiting for an earlier
    // message still counts.
    const auto upsmonSays = [&](const char *text) {
        return WaitUntil([&] {
            upsmonOutput += upsmon.readAll();
            return upsmonOutput.contains(text);
        }, 60000);
    };
    // The login line shows upsmon is connected before mains are cut, so the transitions below are
    // ones it can observe.
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("monuser@127.0.0.1 logged in to ups1")))
        << Daemon.Output().toStdString() << (upsmonOutput += upsmon.readAll()).toStdString();

    ASSERT_TRUE(Sim.Command(QStringLiteral("1:mains=0"))) << Sim.ErrorText().toStdString();
    EXPECT_TRUE(upsmonSays("on battery")) << upsmonOutput.toStdString();
    EXPECT_TRUE(upsmonSays("battery is low")) << upsmonOutput.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(flagFile); }, 30000)) << upsmonOutput.toStdString();
    // The order proves upsmon saw the unit go to battery before it saw the battery turn low.
    EXPECT_LT(upsmonOutput.indexOf("on battery"), upsmonOutput.indexOf("battery is low"));
    // The daemon must log that monuser, as primary, set FSD on ups1.
    EXPECT_TRUE(Daemon.Output().contains(QStringLiteral("monuser@127.0.0.1 set forced shutdown (FSD) on ups1")));
    upsmon.kill();
    upsmon.waitForFinished(5000);
}

// A fleet's upsmon clients sit idle on their connections. 300 of them leave
// room for one more under the default cap; under a cap they fill, upsc is
// told why instead of meeting a closed socket.
TEST(NutClientsFleet, IdleClientsLeaveRoomAndARefusedUpscSaysWhy)
{
    constexpr int kIdle = 300;
    // Each case builds its own simulator and daemon, so the two caps never share a server.
    const struct {
        const char *ExtraIni;
        bool Served;
    } cases[] = {
        {"", true},                    // the default cap, as upsd's
        {"MaxClients=300\n", false},
    };
    for (const auto &c : cases) {
        UpsSimProcess sim;
        ASSERT_TRUE(sim.Start({"--steady", "--units", "1"})) << sim.ErrorText().toStdString();
        DaemonProcess daemon;
        daemon.WriteSettings(sim.PortPath(), c.ExtraIni);
        daemon.WriteDevices({{1, QStringLiteral("UPS-01")}});
        ASSERT_TRUE(daemon.Start()) << daemon.Output().toStdString();
        ASSERT_NE(daemon.NutPort(), 0) << daemon.Output().toStdString();
        const auto upsc = [&] { return RunProgram(QStringLiteral("upsc"), {daemon.Ups(1), QStringLiteral("ups.status")}); };
        // The server must already be serving OL before the idle clients connect, so a refusal
        // later can only come from the cap.
        ASSERT_TRUE(WaitUntilSpaced([&] { return upsc().Out.trimmed() == QStringLiteral("OL"); }, 200, 30000))
            << daemon.Output().toStdString();

        // Each idle client is answered once, so the server has taken it.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // All 300 are opened before any answer is read; NETVER is written right after
        // connectToHost and goes out once the connection is made.
        for (int i = 0; i < kIdle; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, daemon.NutPort());
            socket->write("NETVER\n");
            idle.push_back(std::move(socket));
        }
        for (auto &socket : idle) {
            ASSERT_TRUE(WaitUntil([&] { return socket->canReadLine(); }, 30000)) << c.ExtraIni;
            // "1.3\n" is the daemon's answer to NETVER, which shows the server has taken that
            // connection.
            EXPECT_EQ(socket->readLine(), "1.3\n");
        }

        const ClientRun run = upsc();
        if (c.Served) {
            EXPECT_EQ(run.Out.trimmed(), QStringLiteral("OL")) << run.Err.toStdString();
        } else {
            EXPECT_NE(run.ExitCode, 0);
            // A refused upsc must be told access is denied instead of failing on a closed socket.
            EXPECT_TRUE(run.Err.contains(QStringLiteral("Access denied"))) << run.Err.toStdString();
            EXPECT_FALSE(run.Err.contains(QStringLiteral("Broken pipe"))) << run.Err.toStdString();
        }
        // A refused newcomer must not cost any idle client its connection.
        for (auto &socket : idle)
            EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState) << "idle clients are kept";
    }
}
