/*
 * Runs the service side of the monitor over the core's shared state: the HTTP server, SNMP agent,
 * Modbus gateway, NUT server and event notifier. Start() builds each from the settings file.
 * Reload() reads the file again, always rebuilds the HTTP server, reconfigures SNMP, and keeps the
 * gateway and NUT server when their settings are unchanged. Stop() tears everything down. A single
 * event-log observer feeds every event to the notifier and the current HTTP server, and LoadUsers
 * hands the users file to whichever of the NUT and HTTP control sides exist.
 */
#include "service/TServiceHost.h"

#include "app/TMonitorCore.h"
#include "app/TMonitorState.h"
#include "log/TEventLog.h"
#include "protocol/TPollEngine.h"
#include "service/EventDescription.h"
#include "service/HttpService.h"
#include "service/THttpServer.h"
#include "service/TEventNotifier.h"
#include "service/TModbusGateway.h"
#include "service/TNutServer.h"
#include "service/TSnmpAgent.h"

#include "service/FilePrivacy.h"

#include <QFile>
#include <QFileInfo>

namespace {

// How often the certificates' ends are looked at; each is reported once a day.
constexpr int kExpiryCheckMs = 3600 * 1000;

} // namespace

TServiceHost::TServiceHost(TMonitorCore &core, TServiceLog log, QString versionText, QObject *parent)
    : QObject(parent)
    , FCore(core)
    , FLog(std::move(log))
    , FVersionText(std::move(versionText))
    , FNutTls(QStringLiteral("NUT server"), FLog)
    , FHttpTls(QStringLiteral("HTTP server"), FLog)
    , FNotifier(std::make_unique<TEventNotifier>(FLog))
{
    // The timer starts in Start(), so certificate expiry is first checked an hour after start.
    FExpiryTimer.setInterval(kExpiryCheckMs);
    connect(&FExpiryTimer, &QTimer::timeout, this, &TServiceHost::CheckCertificates);
    // Connected before the engine starts, so that a log file that cannot be
    // written at the program start is reported too.
    connect(&FCore, &TMonitorCore::logWriteReport, this, [this](const QString &line) { Log(line); });
}

TServiceHost::~TServiceHost()
{
    // Covers destruction without Stop(), so the event log is never left calling into a destroyed
    // host.
    if (FEventObserver != 0)
        FCore.EventLog().RemoveObserver(FEventObserver);
}

bool TServiceHost::Start()
{
    FSettings = TServiceSettings::Load(FCore.Paths().SettingsFile);
    ConfigureNotifier();
    // The observer is added only once, so calling Start again does not duplicate notifications. It
    // checks FHttpServer on every event because a reload can replace the server.
    if (FEventObserver == 0) {
        FEventObserver = FCore.EventLog().AddObserver([this](const TEventRec &rec) {
            FNotifier->Notify(TEventDescription::Of(rec, FCore.State().DeviceList));
            if (FHttpServer != nullptr)
                FHttpServer->NoteEvent(rec);
        });
    }
    StartHttpServer();
    FExpiryTimer.start();
    StartSnmpAgent();
    const bool gateway = StartModbusGateway();
    const bool nut = FSettings.NutServer.Enabled ? StartNutServer() : true;
    if (FNutServer == nullptr && FHttpServer != nullptr)
        LoadUsers(); // for the commands over HTTP alone
    // Only NUT and Modbus problems make Start report failure. HTTP and SNMP problems are only
    // logged.
    return nut && gateway;
}

bool TServiceHost::Reload()
{
    const TServiceSettings previous = FSettings;
    FSettings = TServiceSettings::Load(FCore.Paths().SettingsFile);
    ConfigureNotifier();
    // The HTTP server is rebuilt on every reload, so it starts without users until LoadUsers runs
    // below.
    FHttpServer.reset();
    StartHttpServer();
    StartSnmpAgent();
    bool gateway = true;
    // The gateway is kept only when its settings are equal and it is running; an earlier failed
    // start is retried.
    if (!(FSettings.ModbusServer == previous.ModbusServer && FModbusGateway != nullptr)) {
        FModbusGateway.reset();
        gateway = StartModbusGateway();
    }
    // An unchanged NUT server stays up with its clients connected. Only its certificate and users
    // are reloaded, and units no longer listed are dropped.
    if (FSettings.NutServer == previous.NutServer && FNutServer != nullptr) {
        LoadNutCertificate();
        LoadUsers(); // the HTTP side was started afresh and takes them too
        FNutServer->Protocol().ForgetUnlistedUnits();
        return gateway;
    }
    FNutServer.reset();
    const bool nut = FSettings.NutServer.Enabled ? StartNutServer() : true;
    if (FNutServer == nullptr && FHttpServer != nullptr)
        LoadUsers();
    return nut && gateway;
}

void TServiceHost::Stop(int graceMs)
{
    // The servers go before the observer is removed and the notifier is given graceMs to finish
    // its pending commands.
    FSnmpAgent.reset();
    FNutServer.reset();
    FHttpServer.reset();
    FModbusGateway.reset();
    if (FEventObserver != 0) {
        FCore.EventLog().RemoveObserver(FEventObserver);
        FEventObserver = 0;
    }
    FNotifier->Finish(graceMs);
}

void TServiceHost::ConfigureNotifier()
{
    FNotifier->Configure(FSettings.Notify.Command, FSettings.Notify.Timeout);
    if (FNotifier->Enabled())
        Log(QStringLiteral("notifications: %1 runs for every event").arg(FSettings.Notify.Command));
}

bool TServiceHost::StartNutServer()
{
    TMonitorState &state = FCore.State();
    TNutData data{state.DeviceList, state.UpsInfo, state.CmdQueue, state.Settings,
                  [this] { return FCore.PortOpened(); }, FVersionText, &state.Engine, {}, &state.ModelName};
    FNutServer = std::make_unique<TNutServer>(std::move(data), FLog);
    const TServiceSettings::TNutServer &settings = FSettings.NutServer;
    TNutServer::TLimits limits;
    limits.MaxClients = settings.MaxClients;
    // The settings hold seconds and the server takes milliseconds; for example IdleTimeout=60
    // becomes 60000.
    limits.IdleTimeoutMs = settings.IdleTimeout * 1000;
    FNutServer->SetLimits(limits);
    FNutServer->Protocol().SetLowRuntime(settings.LowRuntime);
    FNutServer->Protocol().SetMaxAge(settings.MaxAge);
    LoadNutCertificate();
    FNutServer->SetTls(&FNutTls, settings.RequireTls);
    LoadUsers();

    QStringList problems;
    const QList<TListenAddress> addresses = TListenAddress::ParseList(settings.Listen, &problems);
    const bool listening = FNutServer->Listen(addresses, &problems);
    for (const QString &problem : problems)
        Log(problem);
    // A server that listens on some addresses stays up, but any problem still makes the result
    // false.
    if (!listening) {
        Log(QStringLiteral("NUT server is enabled but listens nowhere (Listen=%1)").arg(settings.Listen));
        FNutServer.reset();
    }
    return listening && problems.isEmpty();
}

bool TServiceHost::StartModbusGateway()
{
    const TServiceSettings::TModbusServer &settings = FSettings.ModbusServer;
    // A disabled gateway counts as success so that it does not fail Start or Reload.
    if (!settings.Enabled)
        return true;
    TMonitorState &state = FCore.State();
    FModbusGateway = std::make_unique<TModbusGateway>(
        TModbusGatewayData{state.DeviceList, state.UpsInfo, [this] { return FCore.PortOpened(); }},
        FModbusCounters, FLog);
    TModbusGateway::TLimits limits;
    limits.MaxClients = settings.MaxClients;
    limits.IdleTimeoutMs = settings.IdleTimeout * 1000;
    FModbusGateway->SetLimits(limits);
    QStringList problems;
    const QList<TListenAddress> addresses = TListenAddress::ParseList(settings.Listen, &problems);
    const bool listening = FModbusGateway->Listen(addresses, &problems);
    for (const QString &problem : problems)
        Log(problem);
    if (!listening) {
        Log(QStringLiteral("Modbus gateway is enabled but listens nowhere (Listen=%1)").arg(settings.Listen));
        FModbusGateway.reset();
    }
    return listening && problems.isEmpty();
}

void TServiceHost::WatchEngine()
{
    TPollEngine *engine = FCore.Engine();
    // With no engine, there are no frames to pass to the HTTP server.
    if (engine == nullptr)
        return;
    // Through the host, so a server made anew by a reload is fed too.
    connect(&engine->Trace(), &TBusTrace::frameSent, this, [this](const QByteArray &frame) {
        if (FHttpServer != nullptr)
            FHttpServer->NoteFrame(true, frame);
    });
    connect(&engine->Trace(), &TBusTrace::frameReceived, this, [this](const QByteArray &block) {
        if (FHttpServer != nullptr)
            FHttpServer->NoteFrame(false, block);
    });
}

void TServiceHost::StartHttpServer()
{
    TMonitorState &state = FCore.State();
    // StartHttpService may return null. Control is enabled only on a server it returned, and the
    // Modbus counters are shared only while the gateway is enabled.
    FHttpServer = StartHttpService(FCore.Paths().SettingsFile, &FHttpTls,
                                   THttpData{state.DeviceList, state.UpsInfo, state.Settings, state.Debug,
                                             state.Engine, FCore.EventLog(), [this] { return FCore.PortOpened(); },
                                             [this] { return FCore.LinkStatus().Phase == TLinkPhase::Connected; },
                                             &FCore.DataLog(),
                                             FSettings.ModbusServer.Enabled ? &FModbusCounters : nullptr},
                                   FLog);
    if (FHttpServer != nullptr)
        FHttpServer->EnableControl(THttpControlData{state.DeviceList, state.UpsInfo, state.CmdQueue, state.Settings,
                                                    state.ModelName, [this] { return FCore.PortOpened(); }});
}

void TServiceHost::StartSnmpAgent()
{
    const TServiceSettings::TSnmp &settings = FSettings.Snmp;
    const TSnmpAgent::TOptions options{settings.AgentXSocket, settings.Contexts, FSettings.NutServer.LowRuntime};
    // A running agent is reconfigured in place rather than rebuilt. Turning it off therefore only
    // takes effect after a restart.
    if (FSnmpAgent != nullptr) {
        if (!settings.Enabled)
            Log(QStringLiteral("SNMP: [Snmp] Enabled=0 takes effect at the next start"));
        FSnmpAgent->Reconfigure(options);
        return;
    }
    if (!settings.Enabled)
        return;
    TMonitorState &state = FCore.State();
    FSnmpAgent = std::make_unique<TSnmpAgent>(
        TSnmpData{state.DeviceList, state.UpsInfo, state.Settings, [this] { return FCore.PortOpened(); }, FVersionText},
        options, FLog);
    FSnmpAgent->Start();
}

void TServiceHost::LoadUsers()
{
    const QString path = TServiceSettings::UsersFile(FCore.Paths().SettingsFile);
    QStringList problems;
    const TNutUsers users = TNutUsers::Load(path, &problems);
    for (const QString &problem : problems)
        Log(problem);
    if (const QString warning = ReadableByOthersWarning(path, QStringLiteral("passwords")); !warning.isEmpty())
        Log(warning);
    if (!QFileInfo::exists(path))
        Log(QStringLiteral("NUT server: no %1, so nobody can log in or run commands").arg(path));
    // The same users go to both the NUT protocol and HTTP control, so a login gives the same
    // rights on either.
    if (FNutServer != nullptr)
        FNutServer->Protocol().SetUsers(users);
    if (FHttpServer != nullptr && FHttpServer->Control() != nullptr)
        FHttpServer->Control()->SetUsers(users);
}

void TServiceHost::LoadNutCertificate()
{
    const TServiceSettings::TNutServer &settings = FSettings.NutServer;
    FNutTls.Configure(settings.CertFile, settings.KeyFile, QStringLiteral("NutServer"));
    // With RequireTls and no usable certificate, the NUT server still starts, so only this line in
    // the log shows the problem.
    if (settings.RequireTls && !FNutTls.Available())
        Log(QStringLiteral("NUT server: RequireTls=1 without a certificate: clients on other hosts cannot log in"));
}

void TServiceHost::CheckCertificates()
{
    FNutTls.CheckExpiry();
    FHttpTls.CheckExpiry();
}

void TServiceHost::Log(const QString &line) const
{
    // FLog may be empty, in which case lines are dropped.
    if (FLog)
        FLog(line);
}
