/*
 * Runs the monitor without a window, for a service manager. The constructor wires the core's port
 * and link signals, the termination and hangup signals, and two timers. Start logs the setup,
 * starts the services and the engine, arms the timers, feeds the watchdog from engine steps and
 * then reports ready. Stop, reached from a termination signal, saves the settings only when they
 * changed, closes the port, shuts the core and the services down and leaves the event loop. A
 * hangup runs Reload. Each distinct port failure is logged once, and the port is tried again every
 * kPortRetryMs.
 */
#include "daemon/TDaemon.h"

#include "app/MainWindowTexts.h"
#include "log/TEventLog.h"
#include "protocol/TPollEngine.h"
#include "serial/ComPortName.h"
#include "serial/ECommsError.h"
#include "service/EventDescription.h"

#include <QCoreApplication>

#include <stdexcept>

TDaemon::TDaemon(const QString &directory, const QString &versionText, TSystemdNotifier serviceManager,
                 QObject *parent)
    : QObject(parent)
    , FCore(FState, TAppPaths::Beside(directory))
    , FServices(FCore, LogToStandardError, versionText)
    , FServiceManager(std::move(serviceManager))
{
    // Attached before the engine starts, so the program start is reported.
    FEventObserver = FCore.EventLog().AddObserver([this](const TEventRec &rec) {
        // Every event of the log becomes one line on standard error, with the unit named from the
        // device list.
        WriteStandardErrorLine(TEventDescription::Of(rec, FState.DeviceList).LogLine());
    });
    connect(&FCore, &TMonitorCore::portOpenFailed, this, &TDaemon::OnPortOpenFailed);
    connect(&FCore, &TMonitorCore::portStateChanged, this, &TDaemon::OnPortStateChanged);
    connect(&FCore, &TMonitorCore::linkStatusChanged, this, &TDaemon::OnLinkStatusChanged);
    connect(&FSignals, &TTerminationSignals::terminationRequested, this, &TDaemon::Stop);
    FSignals.HandleHangup();
    connect(&FSignals, &TTerminationSignals::hangupReceived, this, &TDaemon::Reload);
    FPortRetry.setInterval(kPortRetryMs);
    connect(&FPortRetry, &QTimer::timeout, this, &TDaemon::RetryPort);
    FUpkeep.setInterval(kUpkeepMs);
    // Every kUpkeepMs the core drops records it counts as stale.
    connect(&FUpkeep, &QTimer::timeout, &FCore, &TMonitorCore::ClearStaleRecords);
}

TDaemon::~TDaemon()
{
    // The observer's lambda captures this, so it is taken off the core's event log before the
    // daemon goes.
    FCore.EventLog().RemoveObserver(FEventObserver);
}

void TDaemon::Start()
{
    LogToStandardError(QStringLiteral("orvand %1 starting in %2 with %3 devices")
                           .arg(QCoreApplication::applicationVersion(), FCore.Paths().ProgramDir)
                           .arg(FState.DeviceList.Count()));
    if (!FCore.DeviceListError().isEmpty())
        LogToStandardError(QStringLiteral("device list: ") + FCore.DeviceListError());
    FServices.Start();
    FCore.StartEngine();
    FServices.WatchEngine();
    // Logs the bad name only when the port is still closed, no open failure has been logged yet,
    // and the name cannot open a port, so one cause is not reported twice.
    if (!FCore.PortOpened() && FLastPortFailure.isEmpty() && !ComNameOpensPort(FState.Settings.PortInfo.ComName))
        LogToStandardError(QStringLiteral("port %1 names no serial port; set ComName in %2")
                               .arg(PortName(), FCore.Paths().SettingsFile));
    FPortRetry.start();
    FUpkeep.start();
    // The watchdog is fed only when the service manager asks for it and an engine exists. Each
    // engine timer step passes the elapsed milliseconds, so a stalled engine stops the feeding.
    if (FServiceManager.WatchdogFeedMs() > 0 && FCore.Engine() != nullptr) {
        FWatchdogClock.start();
        connect(FCore.Engine(), &TPollEngine::timerStepDone, this,
                [this] { FServiceManager.EngineTicked(FWatchdogClock.elapsed()); });
    }
    emit started();
    // Readiness is reported only after the engine and the timers are running.
    FServiceManager.Ready(StatusText());
}

void TDaemon::Stop()
{
    // Termination signals can arrive more than once; FStopped turns every call after the first
    // into a no-op.
    if (FStopped)
        return;
    FStopped = true;
    FServiceManager.Stopping();
    FPortRetry.stop();
    FUpkeep.stop();
    // Nothing in this program changes a setting in memory, except what
    // opening the port normalises; a save would otherwise only overwrite
    // what the user edited in the file since.
    if (FCore.SettingsChangedSinceLoad()) {
        try {
            FCore.SaveSettings();
        } catch (const std::exception &error) {
            LogToStandardError(QString::fromLocal8Bit(error.what()));
        }
    }
    // The port is closed before the core shuts down, and the services get kNotifyGraceMs to finish
    // before the last log line.
    FCore.ClosePort();
    FCore.Shutdown();
    FServices.Stop(kNotifyGraceMs);
    LogToStandardError(QStringLiteral("orvand stopped"));
    // Ends app.exec() in main with exit code 0.
    QCoreApplication::exit(0);
}

void TDaemon::Reload()
{
    FServiceManager.Reloading();
    LogToStandardError(QStringLiteral("reloading %1 and the device list").arg(FCore.Paths().SettingsFile));
    // An empty text means the device list loaded without a problem.
    const QString problem = FCore.Reload();
    if (!problem.isEmpty())
        LogToStandardError(QStringLiteral("device list: ") + problem);
    FServices.Reload();
    LogToStandardError(QStringLiteral("reloaded: %1 devices, port %2, protocol %3")
                           .arg(FState.DeviceList.Count())
                           .arg(PortName())
                           .arg(FState.Settings.PortInfo.Protocol));
    // The service manager gets the new device count and port once the reload is done.
    FServiceManager.Ready(StatusText());
}

void TDaemon::OnPortOpenFailed(const QString &message)
{
    // A retry that fails the same way every kPortRetryMs is logged only once; OnPortStateChanged
    // clears the text when the port opens, so a later failure is logged again.
    if (message == FLastPortFailure)
        return;
    FLastPortFailure = message;
    // The retry interval is shown in whole seconds; for example, 5000 ms prints as 5.
    LogToStandardError(QStringLiteral("port %1 failed: %2; trying again every %3 s")
                           .arg(PortName(), message)
                           .arg(kPortRetryMs / 1000));
}

void TDaemon::OnPortStateChanged(bool opened)
{
    if (opened)
        FLastPortFailure.clear();
    LogToStandardError(QStringLiteral("port %1 %2").arg(PortName(), opened ? QStringLiteral("open") : QStringLiteral("closed")));
}

namespace {
// The journal is read by whoever runs the service; its lines stay English.
constexpr quint8 kEnglishLanguage = 0;
} // namespace

void TDaemon::OnLinkStatusChanged(const TLinkStatus &status)
{
    // Each attempt starts with "connecting"; only its outcome is news.
    if (status.Phase == TLinkPhase::Connected || status.Phase == TLinkPhase::Waiting)
        LogToStandardError(QStringLiteral("port ") + PortStatusText(true, PortName(), status, kEnglishLanguage));
}

void TDaemon::RetryPort()
{
    // Nothing is tried while the port is open or when its name cannot open a port, so a bad name
    // does not produce a new failure on every tick.
    if (FCore.PortOpened() || !ComNameOpensPort(FState.Settings.PortInfo.ComName))
        return;
    try {
        FCore.OpenPort();
    } catch (const ECommsError &error) {
        // Only ECommsError is caught here; any other exception leaves RetryPort.
        OnPortOpenFailed(QString::fromUtf8(error.what()));
    }
}

QString TDaemon::PortName() const
{
    return FState.Settings.PortInfo.ComName;
}

QString TDaemon::StatusText() const
{
    return QStringLiteral("%1 devices, port %2").arg(FState.DeviceList.Count()).arg(PortName());
}
