/*
 * Holds the monitor's settings, logs and device list around one polling engine and passes engine
 * and log events on as signals. Construction loads the settings and keeps a copy as the baseline
 * for change checks, makes the event and data logs, starts a one-second retry of records they
 * could not write, and loads the device list, keeping any error message instead of throwing. The
 * engine exists only after StartEngine; until then the port calls do nothing. Reload rereads the
 * settings file, swaps in a freshly read device list only when it loads, and reopens the port when
 * the port settings changed or it is closed.
 */
#include "app/TMonitorCore.h"

#include "app/TMonitorState.h"
#include "log/TDataLog.h"
#include "log/TEventLog.h"
#include "model/DeviceNodeLook.h"
#include "model/UpsInfoRules.h"
#include "protocol/TPollEngine.h"
#include "serial/ECommsError.h"

#include <QFileInfo>

#include <cfenv>
#include <stdexcept>

TMonitorCore::TMonitorCore(TMonitorState &state, const TAppPaths &paths, QObject *parent)
    : QObject(parent), FState(state), FPaths(paths)
{
    // Division by zero gives an infinity rather than a trap: no trap is
    // enabled by default on this platform, and none is enabled here.
    std::feclearexcept(FE_ALL_EXCEPT);
    FState.Debug.DebugShow = 0;
    FPaths.CreateDirectories();
    LoadSettings(FState.Settings, FPaths.SettingsFile);
    // Baseline for SettingsChangedSinceLoad and for Reload's port comparison; SaveSettings and
    // Reload move it.
    FLoadedSettings = FState.Settings;
    FEventLog = std::make_unique<TEventLog>(FPaths.RecordDir, QLatin1String(kEventLogFileName), FPaths.BackupDir);
    FDataLog = std::make_unique<TDataLog>(FPaths.RecordDir);
    // Needs both logs made above, since the listeners are set on them.
    WatchLogWrites();
    try {
        FState.DeviceList.LoadDeviceList(FPaths.RecordDir);
    } catch (const std::exception &error) {
        // The constructor still completes; the message stays in FDeviceListError.
        FDeviceListError = QString::fromLocal8Bit(error.what());
    }
    FState.UpsInfo.Reset();
}

TMonitorCore::~TMonitorCore() = default;

namespace {

QString LogWriteLine(const QString &log, const TLogWriteNotice &notice)
{
    if (!notice.Recovered)
        return QStringLiteral("%1: cannot write \"%2\": %3; new records are held in memory until it can be written")
            .arg(log, notice.Path, notice.Error);
    // Example: for the data log with 5 written and 2 dropped this gives "data log: writing works
    // again; 5 held records written, 2 oldest records lost because too many were held".
    QString line = QStringLiteral("%1: writing works again; %2 held records written").arg(log).arg(notice.Written);
    if (notice.Dropped > 0)
        line += QStringLiteral(", %1 oldest records lost because too many were held").arg(notice.Dropped);
    return line;
}

} // namespace

void TMonitorCore::WatchLogWrites()
{
    FEventLog->SetWriteListener([this](const TLogWriteNotice &notice) {
        emit logWriteReport(LogWriteLine(QStringLiteral("event log"), notice));
    });
    FDataLog->SetWriteListener([this](const TLogWriteNotice &notice) {
        emit logWriteReport(LogWriteLine(QStringLiteral("data log"), notice));
        // The event log may still take records when the data log does not
        // (another file, a directory made read-only): it keeps the failure
        // on record. Address 0: no unit's event.
        if (!notice.Recovered) {
            TEventRec rec;
            rec.Time = FEventLog->Now();
            rec.Kind = kEventKindEvent;
            rec.Code = kEventLogWriteFailed;
            rec.Flag = kFlagNone;
            FEventLog->AppendEvent(rec);
        }
    });
    FLogRetryTimer.setInterval(1000);
    connect(&FLogRetryTimer, &QTimer::timeout, this, &TMonitorCore::RetryLogWrites);
    FLogRetryTimer.start();
}

void TMonitorCore::RetryLogWrites()
{
    if (FEventLog->PendingCount() > 0)
        FEventLog->RetryPending();
    if (FDataLog->PendingCount() > 0)
        FDataLog->RetryPending();
}

void TMonitorCore::StartEngine()
{
    // A second call keeps the running engine and makes no second set of connections.
    if (FEngine != nullptr)
        return;
    FEngine = std::make_unique<TPollEngine>(FState.Bus(), FState.Settings, *FEventLog, *FDataLog,
                                            FState.DiagCounters);
    connect(FEngine.get(), &TPollEngine::portOpenFailed, this, &TMonitorCore::portOpenFailed);
    connect(FEngine.get(), &TPollEngine::portStateChanged, this, &TMonitorCore::portStateChanged);
    connect(FEngine.get(), &TPollEngine::linkStatusChanged, this, &TMonitorCore::linkStatusChanged);
    FEngine->Start();
}

bool TMonitorCore::PortOpened() const
{
    return FEngine != nullptr && FEngine->PortOpened();
}

TLinkStatus TMonitorCore::LinkStatus() const
{
    return FEngine != nullptr ? FEngine->Comm1().LinkStatus() : TLinkStatus{};
}

void TMonitorCore::OpenPort()
{
    // Unlike TryOpenPort, nothing here catches an ECommsError from the engine.
    if (FEngine != nullptr)
        FEngine->OpenPort();
}

void TMonitorCore::ClosePort()
{
    if (FEngine != nullptr)
        FEngine->ClosePort();
}

void TMonitorCore::SaveSettings()
{
    ::SaveSettings(FState.Settings, FPaths.SettingsFile);
    // The saved state becomes the baseline, so SettingsChangedSinceLoad turns false.
    FLoadedSettings = FState.Settings;
}

bool TMonitorCore::SettingsChangedSinceLoad() const
{
    return !(FState.Settings == FLoadedSettings);
}

void TMonitorCore::Shutdown()
{
    if (FEngine != nullptr)
        FEngine->Shutdown();
}

// Other port fields, such as AutoStart and PollMode, do not count as a change and reopen nothing.
bool TMonitorCore::PortSettingsDiffer(const TPortInfo &a, const TPortInfo &b)
{
    // The protocol decides whether a Modbus TCP port may open at all.
    return a.ComName != b.ComName || a.BaudRate != b.BaudRate || a.StopBits != b.StopBits
           || a.ReadIntervalTimeout != b.ReadIntervalTimeout || a.Protocol != b.Protocol;
}

QString TMonitorCore::Reload()
{
    TSettings fresh;
    LoadSettings(fresh, FPaths.SettingsFile);
    // Compared with what the file held before, not with memory: opening the
    // port normalises the stop bits there.
    const bool portChanged = PortSettingsDiffer(fresh.PortInfo, FLoadedSettings.PortInfo);
    FState.Settings = fresh;
    // Changes in memory that were never saved are dropped for the file's content.
    FLoadedSettings = fresh;
    const QString problem = ReloadDeviceList();
    // A closed port is tried again even when nothing changed; with no engine nothing opens.
    if (FEngine != nullptr && (portChanged || !FEngine->PortOpened()))
        TryOpenPort();
    return problem;
}

QString TMonitorCore::ReloadDeviceList()
{
    const QString path = TDeviceList::FilePath(FPaths.RecordDir);
    // LoadDeviceList keeps the list as it is when the file cannot be read;
    // on a fresh list that would silently drop every device.
    const QFileInfo file(path);
    // A missing file is no error here and goes on to loading; a directory at the path stops with
    // the message.
    if (file.exists() && (!file.isFile() || !file.isReadable()))
        return QStringLiteral("Cannot read file \"%1\"; the device list stays as it was.").arg(path);
    TDeviceList fresh;
    try {
        fresh.LoadDeviceList(FPaths.RecordDir);
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what()) + QStringLiteral("; the device list stays as it was.");
    }
    // Reached only when loading threw nothing, so a failed load never empties the list in use.
    FState.DeviceList = fresh;
    return {};
}

void TMonitorCore::TryOpenPort()
{
    try {
        // Assumes an engine exists; Reload checks for one before calling.
        FEngine->OpenPort();
    } catch (const ECommsError &error) {
        emit portOpenFailed(QString::fromUtf8(error.what()));
    }
}

void TMonitorCore::ClearStaleRecords()
{
    const bool opened = PortOpened();
    for (int position = 1; position <= FState.DeviceList.Count(); ++position) {
        TUpsInfo *rec = FState.UpsInfo.Find(FState.DeviceList.At(position)->Addr);
        // Listed units with no record, or whose record has Addr 0, are left alone.
        if (rec != nullptr && rec->Addr != 0 && RecordIsStale(*rec, opened))
            ClearUpsInfo(*rec);
    }
}
