// The Modbus TCP gateway under the load of a building management system:
// the polling engine on the simulator's 252 units, the gateway on the same
// event loop, and 4 clients (pymodbus, one process each) reading every
// unit's three input blocks once a second.
//
//   orvan-modbusgw [--units 252] [--baud 115200] [--turnaround 5] [--rounds 3]
//                  [--clients 4] [--control] [--upssim PATH] [--client PATH]
//
// Prints the bus round times (Engine.LastRoundMs) of --rounds full rounds
// before the load and of as many during it, the requests answered per
// second during the load and the time the gateway took on the engine's
// thread. With --control the same clients read a second simulator (a
// Modbus TCP server in a process of its own) instead of the gateway: what
// the load costs the machine without touching the engine's thread.
#include "service/TModbusGateway.h"
#include "support/BenchBus.h"
#include "support/RunUntil.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int kModbus = 2;

// The round times of the next `count` rounds that end.
std::vector<double> NextRounds(BenchBus &bus, int count)
{
    std::vector<double> rounds;
    quint32 seen = bus.DeviceList.RoundsBegun();
    RunUntil(
        [&] {
            if (bus.DeviceList.RoundsBegun() != seen) {
                seen = bus.DeviceList.RoundsBegun();
                if (bus.Engine.LastRoundMs >= 0)
                    rounds.push_back(bus.Engine.LastRoundMs / 1000.0);
            }
            return static_cast<int>(rounds.size()) >= count;
        },
        1800000);
    return rounds;
}

void PrintRounds(const char *label, const std::vector<double> &rounds)
{
    std::printf("%s:", label);
    for (double s : rounds)
        std::printf(" %.2f", s);
    const double mean = rounds.empty() ? 0 : std::accumulate(rounds.begin(), rounds.end(), 0.0) / rounds.size();
    std::printf(" s (mean %.2f s)\n", mean);
}

std::uint64_t Answered(const TModbusGatewayCounters &counters)
{
    return std::accumulate(counters.Refused.begin(), counters.Refused.end(), counters.Served);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption unitsOption("units", "Units listed and simulated, 1 to N.", "N", "252");
    const QCommandLineOption baudOption("baud", "Baud rate of the simulated line.", "RATE", "115200");
    const QCommandLineOption turnaroundOption("turnaround", "Unit turnaround, ms.", "MS", "5");
    const QCommandLineOption roundsOption("rounds", "Rounds measured before and during the load.", "N", "3");
    const QCommandLineOption clientsOption("clients", "Clients of the building management system.", "N", "4");
    const QCommandLineOption upssimOption("upssim", "The simulator program.", "PATH", ORVAN_UPSSIM);
    const QCommandLineOption clientOption("client", "The pymodbus client script.", "PATH", ORVAN_GATEWAY_CLIENT);
    const QCommandLineOption controlOption("control", "The clients read a simulator's Modbus TCP server instead.");
    parser.addOptions({unitsOption, baudOption, turnaroundOption, roundsOption, clientsOption, upssimOption,
                       clientOption, controlOption});
    parser.addHelpOption();
    parser.process(app);
    const int units = parser.value(unitsOption).toInt();
    const int rounds = parser.value(roundsOption).toInt();
    const int clients = parser.value(clientsOption).toInt();

    QProcess sim;
    sim.start(parser.value(upssimOption),
              {"--protocol", "modbus", "--units", QStringLiteral("1-%1").arg(units), "--steady", "--baud",
               parser.value(baudOption), "--turnaround", parser.value(turnaroundOption)});
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 2;
    }
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();

    BenchBus bus;
    bus.Settings.PortInfo.ComName = port;
    bus.Settings.PortInfo.BaudRate = parser.value(baudOption).toInt();
    bus.Settings.PortInfo.Protocol = kModbus;
    bus.Settings.PortInfo.PollMode = 1;
    bus.ListDevices(units);

    TModbusGatewayCounters counters;
    TModbusGateway gateway(TModbusGatewayData{bus.DeviceList, bus.UpsInfo, [&] { return bus.Poll.PortOpened(); }},
                           counters, {});
    QStringList problems;
    if (!gateway.Listen({TListenAddress{QHostAddress::LocalHost, 0}}, &problems)) {
        std::fprintf(stderr, "the gateway does not listen: %s\n", qPrintable(problems.join(' ')));
        return 2;
    }
    quint16 gatewayPort = gateway.Bound().first().Port;
    QProcess controlSim;
    if (parser.isSet(controlOption)) {
        controlSim.start(parser.value(upssimOption), {"--protocol", "modbus", "--units", QStringLiteral("1-%1").arg(units),
                                                      "--steady", "--turnaround", "0", "--modbus-tcp", "127.0.0.1:0"});
        if (!controlSim.waitForStarted(10000) || !controlSim.waitForReadyRead(10000)) {
            std::fprintf(stderr, "the control simulator did not start\n");
            return 2;
        }
        gatewayPort = static_cast<quint16>(QString::fromLocal8Bit(controlSim.readLine()).trimmed().section(':', -1).toUInt());
    }

    bus.Poll.Start();
    if (!bus.Poll.PortOpened()) {
        std::fprintf(stderr, "the port did not open\n");
        return 2;
    }
    const auto allOnline = [&] {
        for (int addr = 1; addr <= units; ++addr)
            if (bus.UpsInfo[addr].LinkState != kLinkOnline || bus.UpsInfo[addr].Raw.Empty())
                return false;
        return true;
    };
    if (!RunUntil(allOnline, 600000)) {
        std::fprintf(stderr, "not every unit came online\n");
        return 1;
    }
    NextRounds(bus, 1); // the first round with every unit online in full
    const std::vector<double> before = NextRounds(bus, rounds);

    // Long enough for the rounds measured during the load, and then some.
    const double loadSeconds = 3 * rounds * *std::max_element(before.begin(), before.end()) + 10;
    std::vector<std::unique_ptr<QProcess>> bms;
    for (int i = 0; i < clients; ++i) {
        bms.push_back(std::make_unique<QProcess>());
        bms.back()->setProcessChannelMode(QProcess::MergedChannels);
        bms.back()->start(QStringLiteral("/usr/bin/python3"),
                          {parser.value(clientOption), "bms", QString::number(gatewayPort), "1",
                           QStringLiteral("1-%1").arg(units), QString::number(loadSeconds, 'f', 1)});
    }
    // The clients have connected and polled for a second before the rounds count.
    if (!parser.isSet(controlOption))
        RunUntil([&] { return counters.Clients == clients; }, 30000);
    RunUntil([] { return false; }, 1000);
    const std::uint64_t answeredBefore = Answered(counters);
    const std::uint64_t busyBefore = counters.BusyNs;
    QElapsedTimer loadClock;
    loadClock.start();
    NextRounds(bus, 1); // the round the load began in
    const std::vector<double> during = NextRounds(bus, rounds);
    const std::uint64_t answered = Answered(counters) - answeredBefore;
    const double busySeconds = (counters.BusyNs - busyBefore) / 1e9;
    const double loadElapsed = loadClock.elapsed() / 1000.0;
    const int clientsLeft = counters.Clients;
    RunUntil([&] { return std::all_of(bms.begin(), bms.end(), [](const auto &p) { return p->state() == QProcess::NotRunning; }); },
             static_cast<int>(loadSeconds * 1000) + 30000);
    bus.Poll.Shutdown();
    sim.kill();
    sim.waitForFinished(5000);
    controlSim.kill();
    controlSim.waitForFinished(5000);

    std::printf("bus: %d units listed and answering, %s baud, turnaround %s ms\n", units,
                qPrintable(parser.value(baudOption)), qPrintable(parser.value(turnaroundOption)));
    PrintRounds("round time before the load", before);
    PrintRounds("round time during the load", during);
    std::printf("load: %d clients, each reading %d units x 3 input blocks once a second (%d requests/s asked)\n",
                clients, units, clients * units * 3);
    if (parser.isSet(controlOption)) {
        std::printf("control: the clients read the second simulator, the gateway answered nothing\n");
    } else {
        std::printf("gateway: %llu requests answered in %.1f s while the rounds above ran: %.0f requests/s;"
                    " %llu served, %llu refused in all; %d clients connected at the end of the rounds\n",
                    static_cast<unsigned long long>(answered), loadElapsed, answered / loadElapsed,
                    static_cast<unsigned long long>(counters.Served),
                    static_cast<unsigned long long>(Answered(counters) - counters.Served), clientsLeft);
        std::printf("gateway time on the engine's thread: %.0f ms per s (%.1f us a request)\n",
                    1000 * busySeconds / loadElapsed, answered ? 1e6 * busySeconds / answered : 0.0);
    }
    for (auto &p : bms)
        std::printf("client: %s", p->readAll().constData());
    return 0;
}
