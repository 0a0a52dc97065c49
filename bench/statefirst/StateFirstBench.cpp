// How long a mains failure takes to reach the log, against the simulator
// keeping the wire time of a real line.
//
//   orvan-statefirst [--protocol modbus|ydt] [--mode 2] [--devices 252]
//                    [--dead 2] [--changes 8] [--window 120] [--observe 240]
//                    [--baud 9600] [--turnaround 5] [--seed 1] [--upssim PATH]
//                    [--reply-timeout 500]
//
// Devices 1 to --devices are listed; --dead of them, spread over the list,
// have no unit behind them. Once every answering unit is online with its
// state logged, and once the parameter blocks read on coming online are
// behind (Modbus with state first; a minute otherwise), --changes units chosen at random go on
// battery at random moments within --window seconds (the simulator's
// --commands input). The program prints:
//   - the median and worst seconds from a change (the command written to
//     the simulator) to the unit's Battery state logged;
//   - over --observe seconds from the first change: the longest gap between
//     two requests of each block to an answering unit, and each block's
//     share of the line (from its request to the next request);
//   - the limit, one state sweep's wire time: the answering units' state
//     requests and replies at the baud rate with the inter-frame silences
//     and the turnaround, and the ratio worst / limit;
//   - the last state sweep the engine measured, and the load of the machine.
#include "model/UpsInfoRules.h"
#include "protocol/TPollEngine.h"
#include "serial/LineTiming.h"
#include "support/BenchBus.h"
#include "support/RunUntil.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr int kStopBits = 1;

struct TSent {
    qint64 AtMs;
    int Addr;
    QByteArray Block;
    int Bytes;
};

// The block a request asks for: the start register of a Modbus read, the
// command code of an ASCII request.
QByteArray BlockOf(const QByteArray &frame, bool modbus)
{
    if (modbus)
        return frame.size() >= 4 ? QByteArray::number((static_cast<std::uint8_t>(frame[2]) << 8
                                                        | static_cast<std::uint8_t>(frame[3])) + 1)
                                 : QByteArray("?");
    return frame.size() >= 9 ? frame.mid(7, 2) + "H" : QByteArray("?");
}

int AddrOf(const QByteArray &frame, bool modbus)
{
    if (modbus)
        return frame.isEmpty() ? -1 : static_cast<std::uint8_t>(frame[0]);
    return frame.size() >= 5 ? frame.mid(3, 2).toInt(nullptr, 16) : -1;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString LoadAverage()
{
    QFile file("/proc/loadavg");
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return QString::fromLatin1(file.readAll()).section(' ', 0, 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption protocolOption("protocol", "modbus or ydt.", "NAME", "modbus");
    const QCommandLineOption modeOption("mode", "PollMode, 1 or 2.", "N", "2");
    const QCommandLineOption devicesOption("devices", "Devices listed, 1 to N.", "N", "252");
    const QCommandLineOption deadOption("dead", "Listed devices with no unit.", "N", "2");
    const QCommandLineOption changesOption("changes", "Units that go on battery.", "N", "8");
    const QCommandLineOption windowOption("window", "Seconds over which they change.", "S", "120");
    const QCommandLineOption observeOption("observe", "Seconds the gaps and shares are taken over.", "S",
                                           "240");
    const QCommandLineOption baudOption("baud", "Baud rate.", "RATE", "9600");
    const QCommandLineOption turnaroundOption("turnaround", "Unit turnaround, ms.", "MS", "5");
    const QCommandLineOption seedOption("seed", "Random seed.", "N", "1");
    const QCommandLineOption upssimOption("upssim", "The simulator program.", "PATH", ORVAN_UPSSIM);
    const QCommandLineOption replyTimeoutOption("reply-timeout", "ReplyTimeout, ms.", "MS", "500");
    parser.addOptions({protocolOption, modeOption, devicesOption, deadOption, changesOption, windowOption,
                       observeOption, baudOption, turnaroundOption, seedOption, upssimOption,
                       replyTimeoutOption});
    parser.addHelpOption();
    parser.process(app);
    const bool modbus = parser.value(protocolOption) != "ydt";
    const int mode = parser.value(modeOption).toInt();
    const int devices = parser.value(devicesOption).toInt();
    const int dead = parser.value(deadOption).toInt();
    const int changes = parser.value(changesOption).toInt();
    const int windowS = parser.value(windowOption).toInt();
    const int observeS = parser.value(observeOption).toInt();
    const int baud = parser.value(baudOption).toInt();
    const int turnaroundMs = parser.value(turnaroundOption).toInt();
    QRandomGenerator random(parser.value(seedOption).toUInt());

    // The dead devices, spread evenly over the list.
    std::set<int> deadAddrs;
    for (int i = 0; i < dead; ++i)
        deadAddrs.insert(1 + static_cast<int>((i + 0.5) * devices / dead));
    QStringList unitList;
    std::vector<int> answering;
    for (int addr = 1; addr <= devices; ++addr) {
        if (deadAddrs.count(addr))
            continue;
        answering.push_back(addr);
        unitList << QString::number(addr);
    }

    QProcess sim;
    sim.start(parser.value(upssimOption),
              {"--protocol", modbus ? "modbus" : "ydt", "--units", unitList.join(','), "--steady", "--commands",
               "--baud", QString::number(baud), "--turnaround", QString::number(turnaroundMs)});
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 2;
    }
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();

    BenchBus bus;
    bus.Settings.PortInfo.ComName = port;
    bus.Settings.PortInfo.BaudRate = baud;
    bus.Settings.PortInfo.Protocol = modbus ? 2 : 0;
    bus.Settings.PortInfo.PollMode = static_cast<quint8>(mode);
    bus.Settings.PortInfo.ReplyTimeout = parser.value(replyTimeoutOption).toInt();
    bus.ListDevices(devices);

    QElapsedTimer clock;
    std::vector<TSent> sent;
    std::map<QByteArray, std::vector<int>> replySizes; // by block
    QByteArray lastBlock;
    QObject::connect(&bus.Poll.Trace(), &TBusTrace::frameSent, [&](const QByteArray &frame) {
        lastBlock = BlockOf(frame, modbus);
        sent.push_back({clock.elapsed(), AddrOf(frame, modbus), lastBlock, static_cast<int>(frame.size())});
    });
    QObject::connect(&bus.Poll.Trace(), &TBusTrace::frameReceived, [&](const QByteArray &block) {
        replySizes[lastBlock].push_back(static_cast<int>(block.size()));
    });

    clock.start();
    bus.Poll.Start();
    if (!bus.Poll.PortOpened()) {
        std::fprintf(stderr, "the port did not open\n");
        return 2;
    }
    const auto allOnlineWithState = [&] {
        for (int addr : answering) {
            const TUpsInfo &rec = bus.UpsInfo[addr];
            if (rec.LinkState != kLinkOnline || rec.PrevState != kStateOnline)
                return false;
        }
        return true;
    };
    if (!RunUntil(allOnlineWithState, 900000)) {
        std::fprintf(stderr, "not every unit came online with its state\n");
        return 1;
    }
    const qint64 allOnlineMs = clock.elapsed();
    // The parameter blocks every unit has read on coming online (Modbus)
    // are behind before the changes begin: what follows is the steady state.
    RunUntil(
        [&] {
            if (!modbus || mode != 2)
                return false;
            for (int addr : answering)
                if (bus.UpsInfo[addr].Para.VoltLevel == 0)
                    return false;
            return true;
        },
        modbus && mode == 2 ? 600000 : 60000);
    RunUntil([] { return false; }, 10000);
    const qint64 steadyMs = clock.elapsed();

    // The changes: units and moments at random.
    std::vector<int> pool = answering;
    std::vector<std::pair<qint64, int>> plan; // (ms after the first, addr)
    for (int i = 0; i < changes && !pool.empty(); ++i) {
        const int pick = static_cast<int>(random.bounded(static_cast<quint32>(pool.size())));
        plan.emplace_back(random.bounded(windowS * 1000), pool[static_cast<std::size_t>(pick)]);
        pool.erase(pool.begin() + pick);
    }
    std::sort(plan.begin(), plan.end());
    const qint64 startMs = clock.elapsed();
    std::map<int, qint64> changedAt;
    std::map<int, qint64> seenAt;
    QTimer watch;
    qint64 lastTickMs = clock.elapsed();
    qint64 longestStallMs = 0; // between two ticks of a 2 ms timer: the event loop held up
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStallMs = std::max(longestStallMs, now - lastTickMs);
        lastTickMs = now;
        for (const auto &[at, addr] : plan) {
            if (!changedAt.count(addr) && now - startMs >= at) {
                sim.write(QByteArray::number(addr) + ":state=battery\n");
                changedAt[addr] = clock.elapsed();
            }
        }
        for (const auto &[addr, at] : changedAt)
            if (!seenAt.count(addr) && bus.UpsInfo[addr].PrevState == kStateBattery)
                seenAt[addr] = clock.elapsed();
    });
    watch.start(2);
    const qint64 observeEndMs = startMs + std::max<qint64>(observeS * 1000LL, windowS * 1000LL);
    RunUntil([&] { return clock.elapsed() >= observeEndMs && seenAt.size() == plan.size(); },
             static_cast<int>(observeEndMs - startMs) + 300000);
    watch.stop();
    const QString load = LoadAverage();
    const qint64 sweepMs = bus.Engine.LastStateSweepMs;
    bus.Poll.Shutdown();
    sim.closeWriteChannel();
    sim.kill();
    sim.waitForFinished(5000);

    std::vector<double> delays;
    for (const auto &[addr, at] : changedAt)
        if (seenAt.count(addr))
            delays.push_back((seenAt[addr] - at) / 1000.0);

    // Over the observed span: gaps between requests of a block to a unit,
    // and the line by block.
    std::set<int> answeringSet(answering.begin(), answering.end());
    std::map<QByteArray, std::map<int, qint64>> last;
    std::map<QByteArray, qint64> worstGap;
    std::map<QByteArray, std::vector<double>> gaps; // every gap between two requests to a unit
    std::map<QByteArray, double> lineMs;
    std::map<QByteArray, int> requests;
    double totalMs = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const TSent &s = sent[i];
        if (s.AtMs < startMs || s.AtMs > observeEndMs)
            continue;
        const bool live = answeringSet.count(s.Addr) != 0;
        const QByteArray key = live ? s.Block : QByteArray("dead units");
        if (i + 1 < sent.size()) {
            const double ms = sent[i + 1].AtMs - s.AtMs;
            lineMs[key] += ms;
            totalMs += ms;
        }
        ++requests[key];
        if (!live)
            continue;
        auto &seen = last[s.Block];
        const auto before = seen.find(s.Addr);
        qint64 gap = before == seen.end() ? s.AtMs - startMs : s.AtMs - before->second;
        worstGap[s.Block] = std::max(worstGap[s.Block], gap);
        if (before != seen.end())
            gaps[s.Block].push_back(gap / 1000.0);
        seen[s.Addr] = s.AtMs;
    }
    for (auto &[block, seen] : last) {
        for (int addr : answering) {
            const auto at = seen.find(addr);
            const qint64 since = at == seen.end() ? observeEndMs - startMs : observeEndMs - at->second;
            worstGap[block] = std::max(worstGap[block], since);
        }
    }

    // The limit: the state blocks of every answering unit, at wire time.
    const QList<QByteArray> stateBlocks = modbus ? QList<QByteArray>{"30081"} : QList<QByteArray>{"44H", "43H"};
    const int requestBytes = modbus ? 8 : 18;
    double unitMs = 0;
    for (const QByteArray &block : stateBlocks) {
        std::vector<double> sizes(replySizes[block].begin(), replySizes[block].end());
        const double reply = Median(sizes);
        unitMs += WireTimeMs(requestBytes + static_cast<int>(reply), baud, kStopBits)
                  + 2 * InterFrameGapMs(baud, kStopBits) + turnaroundMs;
    }
    const double limitS = answering.size() * unitMs / 1000.0;

    const double worst = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
    std::printf("%s, PollMode %d, %d devices, %d answering, %d dead, %d baud, turnaround %d ms, ReplyTimeout %d ms\n",
                modbus ? "Modbus RTU" : "YD/T V3.1", mode, devices, static_cast<int>(answering.size()), dead, baud,
                turnaroundMs, static_cast<int>(bus.Settings.PortInfo.ReplyTimeout));
    std::printf("  start to every unit online with its state: %.1f s; changes from %.1f s on\n",
                allOnlineMs / 1000.0, steadyMs / 1000.0);
    std::printf("  change to event, %d of %d units seen: median %.1f s, worst %.1f s\n",
                static_cast<int>(delays.size()), static_cast<int>(plan.size()), Median(delays), worst);
    std::printf("  limit (one state sweep's wire time): %.1f s; worst / limit %.2f; last state sweep measured %.1f s\n",
                limitS, limitS > 0 ? worst / limitS : 0.0, sweepMs / 1000.0);
    std::printf("  over %.0f s: block, longest gap between two requests to a unit (median gap), share of the line,"
                " requests\n",
                (observeEndMs - startMs) / 1000.0);
    for (const auto &[block, ms] : lineMs) {
        const auto gap = worstGap.find(block);
        std::printf("    %-10s %7s (%5.1f s)  %5.1f %%  %d\n", block.constData(),
                    gap == worstGap.end() ? "-" : qPrintable(QString::number(gap->second / 1000.0, 'f', 1) + " s"),
                    Median(gaps[block]), 100.0 * ms / totalMs, requests[block]);
    }
    std::printf("  longest hold-up of the event loop while changes ran: %.2f s; load average at the end: %s\n",
                longestStallMs / 1000.0, qPrintable(load));
    return 0;
}
