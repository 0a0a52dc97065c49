// The Modbus TCP gateway of orvand as the field's own masters see it:
// mbpoll and pymodbus's client on loopback, while orvand polls the
// simulator on a pty. The simulator's trace is the bus: what the units sent
// and what reached them.
#include "support/DaemonProcess.h"
#include "support/EventWait.h"
#include "support/TestPaths.h"
#include "support/UpsSimProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

class ModbusGatewayOnSim : public ::testing::Test
{
protected:
    UpsSimProcess Sim;
    DaemonProcess Daemon;
    quint16 Port = 0;

    // Units 1-252 on the bus; 1-251 listed, so 252 is on the bus but not
    // listed. Unit 17 carries values no field of the record shows as they
    // are; unit 40 is listed and silent.
    void Start()
    {
        ASSERT_TRUE(RunProgram(QStringLiteral("mbpoll"), {QStringLiteral("-V")}).ExitCode >= 0)
            << "mbpoll is missing: scripts/deps.sh installs it";
        ASSERT_TRUE(Sim.Start({"--steady", "--verbose", "--commands", "--units", "1-252", "--baud", "115200",
                               "--turnaround", "1", "--set",
                               "17:cmmstate2=0xBEEF,sysstate=0x5A5A,inputvolta=231.4", "--set", "40:silent=1"}))
            << Sim.ErrorText().toStdString();
        Daemon.WriteSettings(Sim.PortPath(), "[ModbusServer]\nEnabled=1\nListen=127.0.0.1:0\n");
        std::vector<std::pair<quint8, QString>> devices;
        for (int addr = 1; addr <= 251; ++addr)
            devices.emplace_back(static_cast<quint8>(addr), QStringLiteral("U%1").arg(addr));
        Daemon.WriteDevices(devices);
        ASSERT_TRUE(Daemon.Start()) << Daemon.Output().toStdString();
        static const QRegularExpression listening(QStringLiteral("Modbus gateway listening on 127\\.0\\.0\\.1:(\\d+)"));
        const QRegularExpressionMatch match = listening.match(Daemon.Output());
        ASSERT_TRUE(match.hasMatch()) << Daemon.Output().toStdString();
        Port = static_cast<quint16>(match.captured(1).toUInt());
    }

    // mbpoll reading `count` input registers (-t 3) or holding registers
    // (-t 4) of a unit once, shown in hex.
    ClientRun Mbpoll(int unit, int reg, int count, const char *type = "3:hex")
    {
        return RunProgram(QStringLiteral("mbpoll"),
                          {"-m", "tcp", "-a", QString::number(unit), "-r", QString::number(reg), "-c",
                           QString::number(count), "-t", QLatin1String(type), "-1", "127.0.0.1", "-p",
                           QString::number(Port)});
    }

    ClientRun Pymodbus(const QStringList &arguments)
    {
        return RunProgram(kPython, QStringList{TestDataPath(QStringLiteral("modbus_gateway_client.py"))} + arguments,
                          30000);
    }

    // What one pymodbus client reads: the values separated by blanks, or
    // "exception CODE"; what it printed on error when it fails.
    QString Read(int unit, int function, int reg, int count)
    {
        const ClientRun run = Pymodbus({"read", QString::number(Port), "1",
                                        QStringLiteral("%1:%2:%3:%4").arg(unit).arg(function).arg(reg).arg(count)});
        return run.ExitCode == 0 ? run.Out.section(QLatin1Char(':'), 1).trimmed() : QStringLiteral("failed: ") + run.Err;
    }

    // Asks every 200 ms until the answer is the expected one.
    bool WaitForRead(int unit, int function, int reg, int count, const std::function<bool(const QString &)> &expected,
                     int timeoutMs = 30000)
    {
        QElapsedTimer spacing;
        return WaitUntil(
            [&] {
                if (spacing.isValid() && spacing.elapsed() < 200)
                    return false;
                spacing.start();
                return expected(Read(unit, function, reg, count));
            },
            timeoutMs);
    }

    // The values of the last reply the unit sent to a read of `count`
    // registers with this function, from the simulator's trace.
    QStringList LastSent(int unit, int function, int count)
    {
        const QString prefix = QStringLiteral("TX %1 %2 %3 ")
                                   .arg(unit, 2, 16, QLatin1Char('0'))
                                   .arg(function, 2, 16, QLatin1Char('0'))
                                   .arg(2 * count, 2, 16, QLatin1Char('0'))
                                   .toUpper();
        const QString trace = QString::fromLatin1(Sim.ErrorOutput());
        const qsizetype at = trace.lastIndexOf(prefix);
        if (at < 0)
            return {};
        const QStringList bytes = trace.mid(at + prefix.size()).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
        QStringList values;
        for (int i = 0; i < 2 * count && i + 1 < bytes.size(); i += 2)
            values << QString::number((bytes[i] + bytes[i + 1]).toUInt(nullptr, 16));
        return values;
    }
};

// An answer with registers, not an exception or a failure.
bool IsValues(const QString &answer)
{
    static const QRegularExpression values(QStringLiteral("^\\d+( \\d+)*$"));
    return values.match(answer).hasMatch();
}

// The values of mbpoll's "[30081]: 	0x0004" lines (-t 3:hex, -t 4:hex), in decimal.
QStringList MbpollValues(const QString &out)
{
    QStringList values;
    static const QRegularExpression line(QStringLiteral("^\\[\\d+\\]:\\s+0x([0-9A-Fa-f]{4})$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();)
        values << QString::number(it.next().captured(1).toUInt(nullptr, 16));
    return values;
}

} // namespace

TEST_F(ModbusGatewayOnSim, MbpollReadsWhatTheUnitsSentAndTheGatewayExceptions)
{
    Start();
    // Unit 17's state block, once the engine has read it.
    ASSERT_TRUE(WaitForRead(17, 4, 30081, 11, IsValues))
        << Daemon.Output().toStdString();
    const ClientRun state = Mbpoll(17, 30081, 11);
    ASSERT_EQ(state.ExitCode, 0) << state.Out.toStdString() << state.Err.toStdString();
    // The simulator's trace is read as the event loop runs.
    ASSERT_TRUE(WaitUntil([&] { return !LastSent(17, 4, 11).isEmpty(); }));
    const QStringList sent = LastSent(17, 4, 11);
    ASSERT_EQ(sent.size(), 11) << Sim.ErrorOutput().right(600).toStdString();
    EXPECT_EQ(MbpollValues(state.Out), sent) << state.Out.toStdString();
    EXPECT_EQ(sent[2], QStringLiteral("48879")) << "30083 is 0xBEEF as pinned";
    EXPECT_EQ(sent[9], QStringLiteral("23130")) << "30090 is 0x5A5A as pinned";

    const ClientRun voltages = Mbpoll(17, 30001, 14);
    ASSERT_EQ(voltages.ExitCode, 0) << voltages.Err.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !LastSent(17, 4, 14).isEmpty(); }));
    EXPECT_EQ(MbpollValues(voltages.Out), LastSent(17, 4, 14));
    EXPECT_EQ(MbpollValues(voltages.Out).value(0), QStringLiteral("2314"));
    ASSERT_TRUE(WaitForRead(17, 3, 40001, 28, IsValues));
    const ClientRun holding = Mbpoll(17, 40001, 28, "4:hex");
    ASSERT_TRUE(WaitUntil([&] { return !LastSent(17, 3, 28).isEmpty(); }));
    EXPECT_EQ(MbpollValues(holding.Out), LastSent(17, 3, 28)) << holding.Out.toStdString();

    const struct {
        int unit;
        int reg;
        int count;
        const char *error;
    } refused[] = {
        {17, 30015, 1, "Illegal data address"},          // between the blocks
        {17, 40029, 1, "Illegal data address"},          // never read from this model
        {252, 30081, 11, "Gateway path unavailable"},    // on the bus, not listed
        {40, 30001, 1, "Target device failed to respond"}, // listed, silent
    };
    for (const auto &r : refused) {
        const ClientRun run = Mbpoll(r.unit, r.reg, r.count);
        EXPECT_NE(run.ExitCode, 0) << r.unit << " " << r.reg;
        EXPECT_TRUE(run.Err.contains(QLatin1String(r.error))) << r.unit << " " << r.reg << ": " << run.Err.toStdString();
    }
}

TEST_F(ModbusGatewayOnSim, WritesAreRefusedAndNeverReachTheBus)
{
    Start();
    ASSERT_TRUE(WaitForRead(17, 4, 30001, 14, IsValues));
    const ClientRun mbpoll = RunProgram(QStringLiteral("mbpoll"), {"-m", "tcp", "-a", "17", "-r", "40022", "-t", "4",
                                                                   "-1", "127.0.0.1", "-p", QString::number(Port), "10"});
    EXPECT_NE(mbpoll.ExitCode, 0);
    EXPECT_TRUE(mbpoll.Err.contains(QStringLiteral("Illegal function"))) << mbpoll.Err.toStdString();
    const ClientRun writes = Pymodbus({"write", QString::number(Port), "17"});
    EXPECT_EQ(writes.Out, QStringLiteral("5: exception 1\n6: exception 1\n15: exception 1\n16: exception 1\n"))
        << writes.Err.toStdString();

    // The poll goes on for a few rounds of unit 17; no frame but reads reaches the bus.
    const qsizetype pollsBefore = Sim.ErrorOutput().count("RX 11 04");
    ASSERT_TRUE(WaitUntil([&] { return Sim.ErrorOutput().count("RX 11 04") >= pollsBefore + 6; }, 60000));
    const QByteArray trace = Sim.ErrorOutput();
    static const QRegularExpression write(QStringLiteral("RX [0-9A-F]{2} (05|06|0F|10) "));
    EXPECT_FALSE(write.match(QString::fromLatin1(trace)).hasMatch());
}

TEST_F(ModbusGatewayOnSim, AUnitThatFallsSilentAnswersTargetFailedUntilItIsBack)
{
    Start();
    ASSERT_TRUE(WaitForRead(17, 4, 30081, 11, IsValues));
    ASSERT_TRUE(Sim.Command(QStringLiteral("17:silent=1"))) << Sim.ErrorText().toStdString();
    EXPECT_TRUE(WaitForRead(17, 4, 30081, 11, [](const QString &v) { return v == "exception 11"; }, 60000));
    ASSERT_TRUE(Sim.Command(QStringLiteral("17:silent=0")));
    // Back online, it serves only what it has sent since.
    EXPECT_TRUE(WaitForRead(17, 4, 30001, 14, IsValues, 60000));
    EXPECT_TRUE(WaitForRead(17, 4, 30081, 11, IsValues, 60000));
}

TEST_F(ModbusGatewayOnSim, SeveralClientsAtOnceReadTheSame)
{
    Start();
    ASSERT_TRUE(WaitForRead(100, 4, 30081, 11, IsValues, 60000));
    const QStringList items = {"17:4:30081:11", "100:4:30081:11", "17:4:30001:3", "252:4:30001:1", "40:4:30001:1"};
    const ClientRun run = Pymodbus(QStringList{"read", QString::number(Port), "6"} + items);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6 * items.size()) << run.Out.toStdString();
    for (int client = 0; client < 6; ++client) {
        for (int i = 0; i < items.size(); ++i) {
            const QString answer = lines[client * items.size() + i].section(QLatin1Char(':'), 1).trimmed();
            EXPECT_EQ(answer, lines[i].section(QLatin1Char(':'), 1).trimmed()) << client << " " << i;
        }
    }
    EXPECT_EQ(lines[0].section(QLatin1Char(':'), 1).trimmed().split(' ').value(2), QStringLiteral("48879"));
    EXPECT_EQ(lines[3].section(QLatin1Char(':'), 1).trimmed(), QStringLiteral("exception 10"));
    EXPECT_EQ(lines[4].section(QLatin1Char(':'), 1).trimmed(), QStringLiteral("exception 11"));
    EXPECT_TRUE(Daemon.Output().contains(QStringLiteral("Modbus gateway: client 127.0.0.1 connected")));
}
