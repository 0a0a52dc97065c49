#pragma once

#include "service/NutVariables.h"
#include "service/ServiceLog.h"
#include "service/TUpsAlarmTable.h"
#include "service/UpsMib.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;
class TDeviceList;
class TUpsInfoTable;
struct TSettings;

// What the agent reads: the core's state, never written.
struct TSnmpData {
    const TDeviceList &DeviceList;
    const TUpsInfoTable &UpsInfo;
    const TSettings &Settings;
    std::function<bool()> PortOpened;
    QString Version;
};

// UPS-MIB for every listed unit, served as an AgentX subagent of the host's
// snmpd (net-snmp's agent library): the unit at address N answers in the
// SNMP context prefix + N, and its alarms and battery go to snmpd's trap
// destinations as RFC 1628's notifications. snmpd keeps the ports, users,
// access rules and destinations.
//
// It runs on the engine's thread: net-snmp's sockets are watched by socket
// notifiers and its time-outs by a timer, so nothing here waits for snmpd
// except the short replies net-snmp awaits while it registers. When snmpd
// is not there or goes away, it connects again by itself after pauses that
// grow to a minute.
//
// net-snmp's agent is one per process and cannot be set up twice: only the
// first agent of a run serves; later ones log that and do nothing.
class TSnmpAgent : public QObject
{
    Q_OBJECT

public:
    struct TOptions {
        QString AgentXSocket = QStringLiteral("/var/agentx/master");
        QString Contexts = QStringLiteral("ups");
        int LowRuntime = 300; // s
    };

    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kMaxRetryMs = 60000;
    static constexpr int kRefreshMs = 1000;

    TSnmpAgent(TSnmpData data, TOptions options, TServiceLog log, QObject *parent = nullptr);
    // Leaves snmpd: it drops the registrations of this process.
    ~TSnmpAgent() override;

    // Sets up net-snmp, registers the listed units and connects. False when
    // this process already had an agent.
    bool Start();

    // The device list or the options were read again: registers the units
    // that are new and drops those no longer listed. The socket and the
    // context prefix stay those of the start.
    void Reconfigure(const TOptions &options);

    bool Connected() const { return FConnected; }

    // The once-a-second round: alarm tables and notifications of every
    // listed unit brought up to date from the records.
    void Refresh();

private:
    struct TUnitState {
        void *Registration = nullptr; // netsnmp_handler_registration
        TUpsAlarmTable Alarms;
        NutVariables::TPhases Phases;
    };

    friend struct TSnmpCallbacks;

    bool Online(int addr) const;
    UpsMib::TUnit UnitOf(int addr, const TUnitState &state) const;
    std::vector<UpsMib::TValue> ValuesOf(int addr);
    std::vector<int> ListedAddresses() const;
    void SyncUnits();
    void Register(int addr, TUnitState &state);
    void Unregister(TUnitState &state);
    void Process();
    void WatchSockets();
    void TryConnect();
    void OnConnected();
    void OnSessionStarted();
    void OnSessionStopped();
    void ScheduleRetry();
    void Send(const UpsMib::TNotification &notification);
    qint64 UptimeMs() const;
    void Log(const QString &line) const;

    TSnmpData FData;
    TOptions FOptions;
    TServiceLog FLog;
    bool FActive = false;
    bool FConnected = false;
    bool FFailureLogged = false;
    bool FDuplicateLogged = false;
    int FRetryMs = kFirstRetryMs;
    std::map<int, TUnitState> FUnits;
    std::map<int, std::unique_ptr<QSocketNotifier>> FNotifiers;
    QTimer FTimeout;
    QTimer FRetry;
    QTimer FRefresh;
};
