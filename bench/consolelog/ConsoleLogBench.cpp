// bench_consolelog [records] [--dir DIR] [--console-dir DIR] [--runs N]
//
// Starts orvand on a program directory whose Record/ holds the month file
// DataLog2026_01.dat of DIR (a hard link, or written there first with
// `records` samples of 252 units), with its HTTP side on a loopback port,
// and then does what a console's data log viewer does to open that month:
// GET /api/datalog?from=2026-01-01&to=2026-01-31 through TOrvandClient,
// written into a month file of the console's own, and the data log viewer
// opened on it (offscreen). Prints the time of each part and of the whole.
// Then the viewer's whole open as a console's main window makes it: the
// viewer on the console's copy of orvand's Record directory
// (TConsoleLogCache under --console-dir), which fetches the month through
// its hook before it reads it: fetch and load, from the window's show to
// the rows listed.
#include "ProcessCpu.h"
#include "SiteDataLog.h"
#include "gui/log/ConsoleLogFetch.h"
#include "app/TSettings.h"
#include "gui/log/TFrmDataLog.h"
#include "log/DateTime.h"
#include "log/TDataLogModel.h"
#include "log/TDataRec.h"
#include "log/TRecFilter.h"
#include "service/TConsoleLogCache.h"
#include "service/TOrvandClient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

constexpr int kUnits = 252;

double Seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 records = 11249280; // a month of 252 units at one minute
    QString keepDir;
    QString consoleDir; // where the console keeps the month it read
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dir") && i + 1 < args.size())
            keepDir = args[++i];
        else if (args[i] == QLatin1String("--console-dir") && i + 1 < args.size())
            consoleDir = args[++i];
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else
            records = args[i].toLongLong();
    }
    if (records < 1 || runs < 1) {
        std::fprintf(stderr, "usage: bench_consolelog [records] [--dir DIR] [--runs N]\n");
        return 2;
    }

    QTemporaryDir scratch;
    const QString dir = keepDir.isEmpty() ? scratch.filePath(QStringLiteral("month")) : keepDir;
    QDir().mkpath(dir);
    const QString monthFile = TRecFilter::MonthFilePath(dir, 2026, 1);
    if (QFile(monthFile).size() != records * TDataRec::kSize) {
        TSiteDataSpec spec;
        spec.Units = kUnits;
        const qint64 sampleRuns = (records + kUnits - 1) / kUnits;
        spec.IntervalSeconds = static_cast<int>(std::max<qint64>(1, 31LL * 86400 / sampleRuns));
        std::printf("writing the month file...\n");
        WriteSiteMonth(dir, 2026, 1, spec, records);
    }
    std::printf("month file: %lld records, %.1f MB\n", QFile(monthFile).size() / TDataRec::kSize,
                QFile(monthFile).size() / 1e6);

    // orvand's program directory: no bus (the port does not exist), the
    // HTTP side on an ephemeral loopback port, the month in Record/.
    QTemporaryDir program;
    QDir(program.path()).mkpath(QStringLiteral("Record"));
    const QString served = TRecFilter::MonthFilePath(program.filePath(QStringLiteral("Record")), 2026, 1);
    if (::link(QFile::encodeName(monthFile).constData(), QFile::encodeName(served).constData()) != 0
        && !QFile::copy(monthFile, served)) {
        std::fprintf(stderr, "cannot put the month file into orvand's directory\n");
        return 1;
    }
    QFile ini(program.filePath(QStringLiteral("UserParaIni.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[CommPort]\nComName=/nonexistent/tty\n[DataLog]\nRecInterval=0\n"
              "[Http]\nEnabled=1\nListen=127.0.0.1:0\n");
    ini.close();
    QProcess orvand;
    orvand.setProcessChannelMode(QProcess::SeparateChannels);
    orvand.start(QStringLiteral(ORVAND_PATH), {QStringLiteral("--dir"), program.path()});
    QByteArray output;
    static const QRegularExpression listening(QStringLiteral("HTTP server listening on 127\\.0\\.0\\.1:(\\d+)"));
    QString port;
    const bool up = WaitFor([&] {
        output += orvand.readAllStandardError();
        port = listening.match(QString::fromUtf8(output)).captured(1);
        return !port.isEmpty() || orvand.state() == QProcess::NotRunning;
    }, 20000);
    if (!up || port.isEmpty()) {
        std::fprintf(stderr, "orvand did not start its HTTP side:\n%s\n", output.constData());
        return 1;
    }
    std::printf("orvand (pid %lld) serves http://127.0.0.1:%s\n\n", static_cast<long long>(orvand.processId()),
                qPrintable(port));

    TOrvandClient client(QUrl(QStringLiteral("http://127.0.0.1:") + port));
    client.SetTransferTimeoutMs(60000);
    QTemporaryDir console(consoleDir.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_consolelog-XXXXXX")
                                               : consoleDir + QStringLiteral("/bench_consolelog-XXXXXX"));
    TSettings settings;
    const quint8 debugShow = 0;
    std::printf("%-4s %12s %8s %12s %12s %10s %14s %14s\n", "run", "request (s)", "MB/s", "viewer (s)", "total (s)",
                "rows", "console CPU s", "orvand CPU s");
    for (int run = 1; run <= runs; ++run) {
        QFile::remove(TRecFilter::MonthFilePath(console.path(), 2026, 1));
        const double consoleCpu = ProcessCpuSeconds(QCoreApplication::applicationPid());
        const double orvandCpu = ProcessCpuSeconds(orvand.processId());
        QElapsedTimer total;
        total.start();
        std::optional<TOrvandReply> reply;
        client.ReadDataLog(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"), 0,
                           TRecFilter::MonthFilePath(console.path(), 2026, 1),
                           [&](const TOrvandReply &r) { reply = r; });
        WaitFor([&] { return reply.has_value(); }, 600000);
        const double requestSeconds = Seconds(total);
        if (!reply || !reply->Ok) {
            std::fprintf(stderr, "the request failed: %s %s\n", reply ? qPrintable(reply->Error) : "time-out",
                         reply ? qPrintable(reply->Message) : "");
            return 1;
        }
        const qint64 bytes = reply->Body.value("records").toInteger() * TDataRec::kSize;
        QElapsedTimer viewer;
        viewer.start();
        auto window = std::make_unique<TFrmDataLog>(console.path(), settings, debugShow, nullptr,
                                                    [] { return EncodeDateTime(QDate(2026, 1, 15), QTime(12, 0)); });
        window->resize(1200, 600);
        window->show();
        QCoreApplication::processEvents();
        const double viewerSeconds = Seconds(viewer);
        const double totalSeconds = Seconds(total);
        std::printf("%-4d %12.2f %8.0f %12.2f %12.2f %10d %14.2f %14.2f\n", run, requestSeconds,
                    bytes / 1e6 / requestSeconds, viewerSeconds, totalSeconds, window->Model().RowNo(),
                    ProcessCpuSeconds(QCoreApplication::applicationPid()) - consoleCpu,
                    ProcessCpuSeconds(orvand.processId()) - orvandCpu);
        std::fflush(stdout);
    }

    // The console's whole open: the window's show fetches the month into the
    // cache and lists it.
    QFile::remove(TRecFilter::MonthFilePath(console.path(), 2026, 1));
    TConsoleLogCache cache(std::make_unique<TOrvandClient>(QUrl(QStringLiteral("http://127.0.0.1:") + port)),
                           TConsoleLogCache::RecordDirFor(QStringLiteral("127.0.0.1:") + port, console.path()));
    const auto januaryAt = [] { return EncodeDateTime(QDate(2026, 1, 15), QTime(12, 0)); };
    std::printf("\nthe viewer's whole open through the console's copy (%s)\n", qPrintable(cache.RecordDir()));
    std::printf("%-4s %12s %10s %14s %14s\n", "run", "open (s)", "rows", "console CPU s", "orvand CPU s");
    for (int run = 1; run <= runs; ++run) {
        const double consoleCpu = ProcessCpuSeconds(QCoreApplication::applicationPid());
        const double orvandCpu = ProcessCpuSeconds(orvand.processId());
        QElapsedTimer open;
        open.start();
        auto window = std::make_unique<TFrmDataLog>(cache.RecordDir(), settings, debugShow, nullptr, januaryAt);
        QString error;
        window->Prompts.ShowError = [&error](QWidget *, const QString &text) { error = text; };
        window->SetFetch(ConsoleDataLogFetch(cache, settings.Language));
        window->resize(1200, 600);
        window->show();
        QCoreApplication::processEvents();
        const double openSeconds = Seconds(open);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "the viewer could not open the month: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("%-4d %12.2f %10d %14.2f %14.2f\n", run, openSeconds, window->Model().RowNo(),
                    ProcessCpuSeconds(QCoreApplication::applicationPid()) - consoleCpu,
                    ProcessCpuSeconds(orvand.processId()) - orvandCpu);
        std::fflush(stdout);
    }
    orvand.terminate();
    orvand.waitForFinished(10000);
    return 0;
}
