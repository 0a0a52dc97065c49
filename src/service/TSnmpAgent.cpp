// net-snmp's headers first: Qt's keyword macros must not reach them.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/agent/agent_callbacks.h>
#include <net-snmp/library/large_fd_set.h>

#include "service/TSnmpAgent.h"

#include "app/TSettings.h"
#include "model/TDeviceList.h"
#include "model/TDeviceNode.h"
#include "model/TUpsInfoTable.h"
#include "model/UpsInfoRules.h"
#include "service/ExportedDevice.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdint>

// Opens the AgentX session to the master. Part of net-snmp's agent library
// (what its own ping alarm calls to reconnect) but not of its installed
// headers; we call it ourselves so the pauses between attempts can grow.
extern "C" int subagent_open_master_session(void);

namespace {

constexpr char kAppName[] = "orvand";
constexpr oid kSnmpTrapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};

TSnmpAgent *TheAgent = nullptr;
bool NetSnmpStarted = false;

std::vector<oid> ToNetSnmp(const UpsMib::TOid &in)
{
    return std::vector<oid>(in.begin(), in.end());
}

// An identifier from a request; an arc beyond 32 bits sorts after all of ours.
UpsMib::TOid FromNetSnmp(const oid *name, size_t length)
{
    UpsMib::TOid out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
        out.push_back(name[i] > 0xffffffffu ? 0xffffffffu : static_cast<quint32>(name[i]));
    return out;
}

// Adds the value to a varbind list, or puts it into a request's varbind.
template <typename Put>
void PutValue(const UpsMib::TValue &value, Put put)
{
    switch (value.Type) {
    case UpsMib::TType::Integer: {
        const long number = static_cast<long>(value.Number);
        put(ASN_INTEGER, &number, sizeof number);
        break;
    }
    case UpsMib::TType::Gauge:
    case UpsMib::TType::Counter:
    case UpsMib::TType::TimeTicks: {
        const u_long number = static_cast<u_long>(value.Number);
        const u_char type = value.Type == UpsMib::TType::Gauge     ? ASN_GAUGE
                            : value.Type == UpsMib::TType::Counter ? ASN_COUNTER
                                                                   : ASN_TIMETICKS;
        put(type, &number, sizeof number);
        break;
    }
    case UpsMib::TType::Text:
        put(ASN_OCTET_STR, value.Text.constData(), static_cast<size_t>(value.Text.size()));
        break;
    case UpsMib::TType::ObjectId: {
        const std::vector<oid> object = ToNetSnmp(value.Object);
        put(ASN_OBJECT_ID, object.data(), object.size() * sizeof(oid));
        break;
    }
    }
}

} // namespace

// The functions net-snmp calls back, with access to the agent.
struct TSnmpCallbacks {
    static int HandleRequest(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,
                             netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests)
    {
        auto *agent = static_cast<TSnmpAgent *>(handler->myvoid);
        const int addr = static_cast<int>(reinterpret_cast<std::intptr_t>(reginfo->my_reg_void));
        const std::vector<UpsMib::TValue> values = agent->ValuesOf(addr);
        for (netsnmp_request_info *request = requests; request != nullptr; request = request->next) {
            if (request->processed)
                continue;
            netsnmp_variable_list *var = request->requestvb;
            const UpsMib::TOid asked = FromNetSnmp(var->name, var->name_length);
            const auto putInto = [var](u_char type, const void *data, size_t size) {
                snmp_set_var_typed_value(var, type, data, size);
            };
            switch (reqinfo->mode) {
            case MODE_GET:
                if (const UpsMib::TValue *value = UpsMib::Exact(values, asked))
                    PutValue(*value, putInto);
                else
                    netsnmp_set_request_error(reqinfo, request, SNMP_NOSUCHINSTANCE);
                break;
            case MODE_GETNEXT:
                // Past the last object the varbind stays as it came, and the
                // agent goes on beyond this subtree.
                if (const UpsMib::TValue *value = UpsMib::Next(values, asked, request->inclusive != 0)) {
                    const std::vector<oid> name = ToNetSnmp(value->Oid);
                    snmp_set_var_objid(var, name.data(), name.size());
                    PutValue(*value, putInto);
                }
                break;
            default:
                netsnmp_set_request_error(reqinfo, request, SNMP_ERR_NOTWRITABLE);
                break;
            }
        }
        return SNMP_ERR_NOERROR;
    }

    static int SessionStarted(int, int, void *, void *)
    {
        if (TheAgent != nullptr)
            TheAgent->OnSessionStarted();
        return 0;
    }

    static int SessionStopped(int, int, void *, void *)
    {
        if (TheAgent != nullptr)
            TheAgent->OnSessionStopped();
        return 0;
    }

    // net-snmp's own warnings and errors, one log line each.
    static int LogMessage(int, int, void *serverarg, void *)
    {
        const auto *message = static_cast<const snmp_log_message *>(serverarg);
        if (TheAgent == nullptr || message == nullptr || message->msg == nullptr || message->priority > LOG_WARNING)
            return 0;
        const QString text = QString::fromUtf8(message->msg).trimmed();
        // AgentX "duplicate registration": snmpd already has UPS-MIB in one
        // of our contexts from another subagent. Said once per session.
        if (text.startsWith(QLatin1String("registering pdu failed: 263"))) {
            if (!TheAgent->FDuplicateLogged)
                TheAgent->Log(QStringLiteral("SNMP: snmpd refused UPS-MIB in a context %1N: another subagent serves "
                                             "it there (two programs with the same [Snmp] Contexts?)")
                                  .arg(TheAgent->FOptions.Contexts));
            TheAgent->FDuplicateLogged = true;
            return 0;
        }
        if (!text.isEmpty())
            TheAgent->Log(QStringLiteral("SNMP: net-snmp: ") + text);
        return 0;
    }
};

TSnmpAgent::TSnmpAgent(TSnmpData data, TOptions options, TServiceLog log, QObject *parent)
    : QObject(parent)
    , FData(std::move(data))
    , FOptions(std::move(options))
    , FLog(std::move(log))
{
    FTimeout.setSingleShot(true);
    connect(&FTimeout, &QTimer::timeout, this, &TSnmpAgent::Process);
    FRetry.setSingleShot(true);
    connect(&FRetry, &QTimer::timeout, this, &TSnmpAgent::TryConnect);
    FRefresh.setInterval(kRefreshMs);
    connect(&FRefresh, &QTimer::timeout, this, &TSnmpAgent::Refresh);
}

TSnmpAgent::~TSnmpAgent()
{
    if (!FActive)
        return;
    FRefresh.stop();
    FRetry.stop();
    FTimeout.stop();
    FNotifiers.clear();
    // Closes the AgentX session: snmpd drops what this process registered,
    // without a round trip per unit.
    snmp_shutdown(kAppName);
    TheAgent = nullptr;
}

bool TSnmpAgent::Start()
{
    if (NetSnmpStarted) {
        Log(QStringLiteral("SNMP: the agent runs once per start of the program; restart it to serve with new [Snmp] settings"));
        return false;
    }
    NetSnmpStarted = true;
    FActive = true;
    TheAgent = this;

    // Warnings and errors come to our log; nothing else is written to the
    // terminal or the journal by the library.
    snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, &TSnmpCallbacks::LogMessage, nullptr);
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_WARNING);

    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, FOptions.AgentXSocket.toUtf8().constData());
    // We reconnect ourselves, with growing pauses, and say it once.
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, 0);
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_CONNECTION_WARNINGS, 1);
    // Time-outs run from our timer, not from SIGALRM.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 1);
    // No configuration or state files of the host's SNMP tools: the
    // settings file says everything, and the service may write nowhere else.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    // A master that took the connection but does not answer holds the
    // engine for at most this long per request it leaves unanswered.
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_TIMEOUT, 2);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_RETRIES, 0);

    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, &TSnmpCallbacks::SessionStarted, nullptr);
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_STOP, &TSnmpCallbacks::SessionStopped, nullptr);

    init_agent(kAppName);
    // The agent library gives every context it has not seen its own top
    // nodes and announces them to snmpd, which has them already and says
    // so. Made now, before there is a session, every context of a bus
    // address has them, and later registrations send UPS-MIB alone.
    for (int addr = 1; TDeviceNode::IsBusAddress(addr); ++addr) {
        static const oid kIso[] = {1};
        netsnmp_register_null_context(snmp_duplicate_objid(kIso, 1), 1,
                                      UpsMib::ContextName(FOptions.Contexts, addr).constData());
    }
    SyncUnits();
    // We name every object by number: no MIB files are read (nor their
    // complaints logged).
    const bool hadMibs = qEnvironmentVariableIsSet("MIBS");
    const QByteArray mibs = qgetenv("MIBS");
    qputenv("MIBS", QByteArray());
    init_snmp(kAppName); // the first attempt to reach snmpd
    if (hadMibs)
        qputenv("MIBS", mibs);
    else
        qunsetenv("MIBS");
    if (FConnected)
        OnConnected();
    else
        TryConnect();
    FRefresh.start();
    WatchSockets();
    return true;
}

void TSnmpAgent::Reconfigure(const TOptions &options)
{
    if (!FActive)
        return;
    if (options.AgentXSocket != FOptions.AgentXSocket || options.Contexts != FOptions.Contexts)
        Log(QStringLiteral("SNMP: AgentXSocket=%1 and Contexts=%2 take effect at the next start; until then %3 "
                           "and %4")
                .arg(options.AgentXSocket, options.Contexts, FOptions.AgentXSocket, FOptions.Contexts));
    FOptions.LowRuntime = options.LowRuntime;
    SyncUnits();
    WatchSockets();
}

bool TSnmpAgent::Online(int addr) const
{
    const TUpsInfo &rec = FData.UpsInfo[addr];
    return FData.PortOpened() && rec.LinkState == kLinkOnline && rec.State >= 0;
}

UpsMib::TUnit TSnmpAgent::UnitOf(int addr, const TUnitState &state) const
{
    UpsMib::TUnit unit;
    unit.Rec = &FData.UpsInfo[addr];
    unit.Online = Online(addr);
    unit.Facts.Protocol = FData.Settings.PortInfo.Protocol;
    unit.Facts.LowRuntime = FOptions.LowRuntime;
    unit.Facts.Phases = state.Phases;
    const TDeviceNode *device = FData.DeviceList.FindAddr(static_cast<quint8>(addr));
    unit.Facts.Description = device != nullptr ? device->NameText() : QString();
    unit.Facts.DriverVersion = FData.Version;
    const qint64 now = UptimeMs();
    unit.SecondsOnBattery = state.Alarms.SecondsOnBattery(now);
    unit.InputLineBads = state.Alarms.InputLineBads();
    unit.Alarms = state.Alarms.Entries();
    return unit;
}

std::vector<UpsMib::TValue> TSnmpAgent::ValuesOf(int addr)
{
    const auto found = FUnits.find(addr);
    if (found == FUnits.end())
        return {};
    if (Online(addr))
        found->second.Phases.Note(FData.UpsInfo[addr]);
    return UpsMib::Values(UnitOf(addr, found->second));
}

std::vector<int> TSnmpAgent::ListedAddresses() const
{
    std::vector<int> out;
    for (const TExportedDevice &device : ExportedDevices(FData.DeviceList, FData.UpsInfo, true))
        out.push_back(device.Addr);
    return out;
}

void TSnmpAgent::SyncUnits()
{
    const std::vector<int> listed = ListedAddresses();
    for (auto it = FUnits.begin(); it != FUnits.end();) {
        if (std::find(listed.begin(), listed.end(), it->first) != listed.end()) {
            ++it;
            continue;
        }
        Unregister(it->second);
        it = FUnits.erase(it);
    }
    for (const int addr : listed) {
        TUnitState &state = FUnits[addr];
        if (state.Registration == nullptr)
            Register(addr, state);
    }
}

void TSnmpAgent::Register(int addr, TUnitState &state)
{
    const std::vector<oid> root = ToNetSnmp(UpsMib::Root());
    netsnmp_handler_registration *reg = netsnmp_create_handler_registration(
        "upsMIB", &TSnmpCallbacks::HandleRequest, root.data(), root.size(), HANDLER_CAN_RONLY);
    if (reg == nullptr) {
        Log(QStringLiteral("SNMP: out of memory registering ups%1").arg(addr));
        return;
    }
    reg->handler->myvoid = this;
    reg->my_reg_void = reinterpret_cast<void *>(static_cast<std::intptr_t>(addr));
    const QByteArray context = UpsMib::ContextName(FOptions.Contexts, addr);
    reg->contextName = strdup(context.constData());
    if (netsnmp_register_handler(reg) != MIB_REGISTERED_OK) {
        // netsnmp_register_handler frees the registration when it fails.
        Log(QStringLiteral("SNMP: cannot register UPS-MIB in context %1").arg(QString::fromUtf8(context)));
        return;
    }
    state.Registration = reg;
}

void TSnmpAgent::Unregister(TUnitState &state)
{
    if (state.Registration == nullptr)
        return;
    // netsnmp_unregister_handler passes the registration's own name and
    // context into unregister_mib_context, which frees the registration
    // half-way and then still reads both (to tell snmpd). Copies outlive it.
    auto *reg = static_cast<netsnmp_handler_registration *>(state.Registration);
    state.Registration = nullptr;
    std::vector<oid> name(reg->rootoid, reg->rootoid + reg->rootoid_len);
    const QByteArray context(reg->contextName); // every unit's registration has one
    unregister_mib_context(name.data(), name.size(), reg->priority, reg->range_subid, reg->range_ubound,
                           context.constData());
}

void TSnmpAgent::Refresh()
{
    if (!FActive)
        return;
    const qint64 now = UptimeMs();
    for (auto &[addr, state] : FUnits) {
        const TUpsInfo &rec = FData.UpsInfo[addr];
        const bool online = Online(addr);
        if (online)
            state.Phases.Note(rec);
        UpsMib::TUnit unit = UnitOf(addr, state);
        const TUpsAlarmTable::TUpdate update =
            state.Alarms.Update(UpsMib::PresentAlarms(rec, online, unit.Facts), now, rec.LastReplyMs != 0);
        if (!FConnected)
            continue;
        unit.Alarms = state.Alarms.Entries();
        unit.SecondsOnBattery = state.Alarms.SecondsOnBattery(now);
        for (const TUpsAlarmTable::TChange &change : update.Changes)
            Send(UpsMib::AlarmTrap(unit, change.Entry, change.Added));
        if (update.OnBatteryTrap)
            Send(UpsMib::OnBatteryTrap(unit));
    }
    WatchSockets();
}

void TSnmpAgent::Send(const UpsMib::TNotification &notification)
{
    netsnmp_variable_list *vars = nullptr;
    const std::vector<oid> trap = ToNetSnmp(notification.TrapOid);
    snmp_varlist_add_variable(&vars, kSnmpTrapOid, OID_LENGTH(kSnmpTrapOid), ASN_OBJECT_ID,
                              reinterpret_cast<const u_char *>(trap.data()), trap.size() * sizeof(oid));
    for (const UpsMib::TValue &value : notification.VarBinds) {
        const std::vector<oid> name = ToNetSnmp(value.Oid);
        PutValue(value, [&](u_char type, const void *data, size_t size) {
            snmp_varlist_add_variable(&vars, name.data(), name.size(), type, static_cast<const u_char *>(data), size);
        });
    }
    send_v2trap(vars);
    snmp_free_varbind(vars);
}

void TSnmpAgent::Process()
{
    if (!FActive)
        return;
    agent_check_and_process(0);
    WatchSockets();
}

void TSnmpAgent::WatchSockets()
{
    if (!FActive)
        return;
    int numfds = 0;
    netsnmp_large_fd_set fds;
    netsnmp_large_fd_set_init(&fds, FD_SETSIZE);
    timeval timeout = {0, 0};
    int block = 1;
    snmp_select_info2(&numfds, &fds, &timeout, &block);

    std::map<int, std::unique_ptr<QSocketNotifier>> watched;
    for (int fd = 0; fd < numfds; ++fd) {
        if (!NETSNMP_LARGE_FD_ISSET(fd, &fds))
            continue;
        const auto existing = FNotifiers.find(fd);
        if (existing != FNotifiers.end()) {
            watched[fd] = std::move(existing->second);
            FNotifiers.erase(existing);
            continue;
        }
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, &TSnmpAgent::Process, Qt::QueuedConnection);
        watched[fd] = std::move(notifier);
    }
    netsnmp_large_fd_set_cleanup(&fds);
    // Sockets net-snmp closed: their notifiers may be the sender of the
    // call we are in, so they go when the loop comes back.
    for (auto &[fd, notifier] : FNotifiers) {
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }
    FNotifiers = std::move(watched);

    if (block == 0) {
        const qint64 ms = static_cast<qint64>(timeout.tv_sec) * 1000 + (timeout.tv_usec + 999) / 1000;
        FTimeout.start(static_cast<int>(std::clamp<qint64>(ms, 0, 60000)));
    } else {
        FTimeout.stop();
    }
}

void TSnmpAgent::TryConnect()
{
    if (!FActive || FConnected)
        return;
    if (subagent_open_master_session() == 0) {
        OnConnected();
    } else {
        if (!FFailureLogged)
            Log(QStringLiteral("SNMP: cannot reach snmpd's AgentX socket %1; trying again, with pauses growing to %2 s")
                    .arg(FOptions.AgentXSocket)
                    .arg(kMaxRetryMs / 1000));
        FFailureLogged = true;
        ScheduleRetry();
    }
    WatchSockets();
}

void TSnmpAgent::OnConnected()
{
    // OnSessionStarted has run: every registration goes to snmpd.
    register_mib_reattach();
    Log(QStringLiteral("SNMP: connected to snmpd at %1; serving %2 units in contexts %3N")
            .arg(FOptions.AgentXSocket)
            .arg(FUnits.size())
            .arg(FOptions.Contexts));
}

void TSnmpAgent::OnSessionStarted()
{
    FConnected = true;
    FDuplicateLogged = false;
    FFailureLogged = false;
    FRetryMs = kFirstRetryMs;
    FRetry.stop();
}

void TSnmpAgent::OnSessionStopped()
{
    if (!FConnected)
        return;
    FConnected = false;
    Log(QStringLiteral("SNMP: snmpd closed the AgentX session at %1; connecting again").arg(FOptions.AgentXSocket));
    FFailureLogged = true; // said just now
    FRetryMs = kFirstRetryMs;
    // Not from inside net-snmp's own handling of the closed session.
    FRetry.start(0);
}

void TSnmpAgent::ScheduleRetry()
{
    FRetry.start(FRetryMs);
    FRetryMs = std::min(FRetryMs * 2, kMaxRetryMs);
}

qint64 TSnmpAgent::UptimeMs() const
{
    return static_cast<qint64>(netsnmp_get_agent_uptime()) * 10;
}

void TSnmpAgent::Log(const QString &line) const
{
    if (FLog)
        FLog(line);
}
