// The live stream under a full bus: orvand polls 252 simulated units at the
// pace of the bus, and the monitor's main window (offscreen) shows them as a
// console of that orvand, refreshing as it does on a desk.
//
//   orvan-console-bench [--units 252] [--baud 115200] [--seconds 60]
//                       [--no-window] [--upssim PATH] [--orvand PATH]
//
// Once every unit is online in the console, over --seconds it prints:
//   - bytes per second on the stream, and messages (unit, bus, event) per second;
//   - the console's CPU (user + system of this process: the window and its
//     client, or the client and its model alone with --no-window) as a share
//     of one core, and orvand's over the same time;
//   - the bus: polled frames per second from orvand's counters;
//   - from a unit's mains failing in the simulator to the console showing its
//     new state: one failure every 5 s, median and worst (the bus's round
//     bounds it: orvand must first read the unit);
//   - orvand killed: how long until every unit is grey in the console, and
//     once it is started again, until every unit is live again.
#include "ProcessCpu.h"
#include "RunUntil.h"
#include "app/TAppPaths.h"
#include "app/TMonitorState.h"
#include "gui/app/TFrmMain.h"
#include "service/TConsoleSource.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// How long until done() holds, checked every 2 ms; -1 when not within timeoutMs.
qint64 TimeUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    return RunUntil(done, timeoutMs, 2) ? clock.elapsed() : -1;
}

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption unitsOption("units", "Simulated units 1 to N.", "N", "252");
    const QCommandLineOption baudOption("baud", "Wire time of the simulated line.", "RATE", "115200");
    const QCommandLineOption secondsOption("seconds", "Measured time.", "S", "60");
    const QCommandLineOption upssimOption("upssim", "The simulator program.", "PATH", ORVAN_UPSSIM);
    const QCommandLineOption orvandOption("orvand", "The service program.", "PATH", ORVAN_DAEMON);
    const QCommandLineOption noWindowOption("no-window", "The client and its model only, no main window.");
    parser.addOptions({unitsOption, baudOption, secondsOption, noWindowOption, upssimOption, orvandOption});
    parser.process(app);
    const int units = std::clamp(parser.value(unitsOption).toInt(), 1, 252);
    const int seconds = std::max(5, parser.value(secondsOption).toInt());

    QProcess sim;
    sim.start(parser.value(upssimOption), {"--units", QStringLiteral("1-%1").arg(units), "--baud",
                                           parser.value(baudOption), "--commands"});
    if (!sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "upssim did not start\n");
        return 1;
    }
    const QString pty = QString::fromLatin1(sim.readLine().trimmed());

    QTemporaryDir serviceDir;
    QDir().mkpath(serviceDir.filePath("Record"));
    QByteArray list;
    for (int addr = 1; addr <= units; ++addr)
        list += char(((addr - 1) * 3) & 0xff) + QByteArray(1, char(addr))
                + QStringLiteral("UPS-%1").arg(addr, 3, 10, QLatin1Char('0')).toLatin1().leftJustified(40, '\r');
    QFile treeFile(serviceDir.filePath("Record/TreeNode.dat"));
    treeFile.open(QIODevice::WriteOnly);
    treeFile.write(list);
    treeFile.close();
    const quint16 httpPort = FreePort();
    QFile settings(serviceDir.filePath("UserParaIni.ini"));
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral("[CommPort]\nComName=%1\nBaudRate=%2\nProtocol=2\nReadIntervalTimeout=5\n"
                                  "[CommMast]\nPollMode=1\n[Http]\nEnabled=1\nListen=127.0.0.1:%3\n")
                       .arg(pty, parser.value(baudOption))
                       .arg(httpPort)
                       .toUtf8());
    settings.close();
    QProcess orvand;
    orvand.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    orvand.start(parser.value(orvandOption), {"--dir", serviceDir.path()});
    if (!orvand.waitForStarted(10000)) {
        std::fprintf(stderr, "orvand did not start\n");
        return 1;
    }

    QTemporaryDir consoleDir;
    const TAppPaths paths = TAppPaths::Beside(consoleDir.path());
    paths.CreateDirectories();
    TMonitorState state;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(httpPort));
    const bool withWindow = !parser.isSet(noWindowOption);
    std::unique_ptr<TFrmMain> window;
    std::unique_ptr<TConsoleSource> bare;
    if (withWindow) {
        window = std::make_unique<TFrmMain>(state, paths, QStringLiteral("bench"));
        window->AskYesNo = [](const QString &) { return true; };
        window->ShowError = [](const QString &) {};
        window->StartConsole({url});
        window->show();
    } else {
        bare = std::make_unique<TConsoleSource>(state, QList<QUrl>{url});
        bare->Start();
    }
    TConsoleSource &console = withWindow ? *window->Console() : *bare;
    int messages = 0;
    QObject::connect(&console.Connection(0), &TOrvandConnection::unitReceived, [&messages] { ++messages; });
    QObject::connect(&console.Connection(0), &TOrvandConnection::busReceived, [&messages] { ++messages; });
    QObject::connect(&console.Connection(0), &TOrvandConnection::eventReceived, [&messages] { ++messages; });

    auto online = [&] {
        int count = 0;
        for (int position = 1; position <= state.DeviceList.Count(); ++position) {
            const TUpsInfo &rec = state.UpsInfo[state.DeviceList.At(position)->Addr];
            count += rec.LinkState == kLinkOnline && rec.State >= 0;
        }
        return count;
    };
    QElapsedTimer startClock;
    startClock.start();
    RunUntil([&] { return online() == units; }, 600000, 100);
    if (online() != units) {
        std::fprintf(stderr, "only %d of %d units online in the console after %lld s: %s\n", online(), units,
                     startClock.elapsed() / 1000, qPrintable(console.StatusText()));
        return 1;
    }
    std::printf("all %d units online in the console after %.1f s\n", units, startClock.elapsed() / 1000.0);

    // Every 5 s the mains of another unit fail; each failure is timed until
    // the console shows the unit's new state, and the mains come back then.
    struct TChange {
        int Position;
        int Before;
        QElapsedTimer Since;
        qint64 EventMs = -1; // when orvand's state event for it came
    };
    std::vector<TChange> pending;
    std::vector<qint64> delays;
    std::vector<qint64> afterEvent;
    QObject::connect(&console, &TConsoleSource::eventReceived, [&](int, const QJsonObject &event) {
        for (TChange &change : pending)
            if (change.EventMs < 0 && event.value("kind").toInt() == 1
                && event.value("address").toInt() == state.DeviceList.At(change.Position)->Addr)
                change.EventMs = change.Since.elapsed();
    });
    int changed = 0;
    QTimer changes;
    QObject::connect(&changes, &QTimer::timeout, [&] {
        const int position = (changed * 37) % units + 1;
        TChange change{position, state.UpsInfo[state.DeviceList.At(position)->Addr].State, {}};
        change.Since.start();
        pending.push_back(change);
        sim.write(QStringLiteral("%1:mains=0\n").arg(position).toLatin1());
        ++changed;
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::erase_if(pending, [&](const TChange &change) {
            if (state.UpsInfo[state.DeviceList.At(change.Position)->Addr].State == change.Before)
                return false;
            delays.push_back(change.Since.elapsed());
            if (change.EventMs >= 0)
                afterEvent.push_back(change.Since.elapsed() - change.EventMs);
            sim.write(QStringLiteral("%1:mains=220\n").arg(change.Position).toLatin1());
            return true;
        });
    });
    watch.start(5);
    const qint64 bytes0 = console.Connection(0).BytesReceived();
    const double own0 = OwnCpuSeconds();
    const double orvand0 = ProcessCpuSeconds(orvand.processId());
    messages = 0;
    QElapsedTimer measured;
    measured.start();
    changes.start(5000);
    RunUntil([] { return false; }, seconds * 1000, 100);
    changes.stop();
    const double elapsed = measured.elapsed() / 1000.0;
    const double bytes = double(console.Connection(0).BytesReceived() - bytes0);
    const double own = OwnCpuSeconds() - own0;
    const double service = ProcessCpuSeconds(orvand.processId()) - orvand0;

    std::printf("stream: %.0f bytes/s, %.1f messages/s over %.0f s (%d units, %s baud)\n", bytes / elapsed,
                messages / elapsed, elapsed, units, qPrintable(parser.value(baudOption)));
    std::printf("console CPU: %.1f %% of one core (%s)\n", 100 * own / elapsed,
                withWindow ? "main window offscreen and its client" : "client and model, no window");
    std::printf("orvand CPU:  %.1f %% of one core (polling and the stream)\n", 100 * service / elapsed);
    std::sort(delays.begin(), delays.end());
    if (!delays.empty())
        std::printf("state change in the simulator to the console: median %lld ms, worst %lld ms (%zu of %d changes)\n",
                    static_cast<long long>(delays[delays.size() / 2]), static_cast<long long>(delays.back()),
                    delays.size(), changed);
    std::sort(afterEvent.begin(), afterEvent.end());
    if (!afterEvent.empty())
        std::printf("orvand's state event to the console showing the state: median %lld ms, worst %lld ms (%zu)\n",
                    static_cast<long long>(afterEvent[afterEvent.size() / 2]),
                    static_cast<long long>(afterEvent.back()), afterEvent.size());
    // orvand killed: every unit must turn grey at once, and come back by
    // itself when orvand runs again.
    auto grey = [&] {
        int count = 0;
        for (int position = 1; position <= state.DeviceList.Count(); ++position)
            count += state.UpsInfo[state.DeviceList.At(position)->Addr].LinkState != kLinkOnline;
        return count;
    };
    orvand.kill();
    const qint64 greyMs = TimeUntil([&] { return grey() == units; }, 30000);
    orvand.waitForFinished(5000);
    orvand.start(parser.value(orvandOption), {"--dir", serviceDir.path()});
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    const qint64 streamMs = TimeUntil(
        [&] { return console.Connection(0).Phase() == TOrvandConnection::TPhase::Live; }, 120000);
    const qint64 backMs = TimeUntil([&] { return online() == units; }, 120000);
    std::printf("orvand killed to all %d units grey in the console: %lld ms\n", units, static_cast<long long>(greyMs));
    std::printf("orvand restarted to the console's stream live again: %lld ms; to all units live again (orvand has "
                "read each unit): %lld ms (-1: not within the limit)\n",
                static_cast<long long>(streamMs),
                backMs < 0 ? -1LL : static_cast<long long>(sinceRestart.elapsed()));

    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("machine load: %.2f %.2f %.2f\n", load[0], load[1], load[2]);

    if (window != nullptr) {
        window->CloseWithoutQuestion();
        window->close();
    }
    orvand.terminate();
    orvand.waitForFinished(10000);
    sim.kill();
    sim.waitForFinished(5000);
    return 0;
}
