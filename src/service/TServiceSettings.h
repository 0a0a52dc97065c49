#pragma once

#include <QString>

// The settings of the services, read from their own sections of the
// settings file. The monitor's own settings code neither reads nor writes
// them, so saving the monitor's settings keeps them as the user wrote them.
struct TServiceSettings {
    struct TNutServer {
        bool Enabled = false;
        QString Listen = QStringLiteral("127.0.0.1:3493");
        int LowRuntime = 300;   // s
        int MaxClients = 1024;  // as upsd's MAXCONN
        int IdleTimeout = 0;    // s; 0: an idle connection is kept
        int MaxAge = 0;         // s a unit's state may age; 0: three state sweeps, at least 15
        QString CertFile;       // PEM; with KeyFile, STARTTLS is offered
        QString KeyFile;
        bool RequireTls = false; // no credentials in clear from other hosts

        friend bool operator==(const TNutServer &, const TNutServer &) = default;
    };
    struct TNotify {
        QString Command;        // empty: no notifications
        int Timeout = 30;       // s a run may take before it is stopped

        friend bool operator==(const TNotify &, const TNotify &) = default;
    };

    struct TModbusServer {
        bool Enabled = false;
        QString Listen = QStringLiteral("127.0.0.1:1502");
        int MaxClients = 32;
        int IdleTimeout = 300;  // s

        friend bool operator==(const TModbusServer &, const TModbusServer &) = default;
    };

    // The AgentX subagent: UPS-MIB of the unit at address N in the SNMP
    // context Contexts + N of the host's snmpd.
    struct TSnmp {
        bool Enabled = false;
        QString AgentXSocket = QStringLiteral("/var/agentx/master"); // or tcp:HOST:PORT
        QString Contexts = QStringLiteral("ups");

        friend bool operator==(const TSnmp &, const TSnmp &) = default;
    };

    TNutServer NutServer;
    TNotify Notify;
    TModbusServer ModbusServer;
    TSnmp Snmp;

    // Missing or unreadable values take their defaults; numbers outside
    // their range are brought into it.
    static TServiceSettings Load(const QString &settingsFile);

    // "upsd.users" beside the settings file.
    static QString UsersFile(const QString &settingsFile);
    // A file a setting names: a relative path is taken from the directory
    // of the settings file; an empty one stays empty.
    static QString FileBeside(const QString &settingsFile, const QString &path);
};
