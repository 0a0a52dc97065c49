/*
 * Builds a TServiceSettings from the INI-style settings file by starting from the struct's
 * defaults and overriding each value the file supplies. ReadInt and ReadText decide when a
 * fallback is kept. FileBeside turns file paths into paths relative to the settings file's
 * directory. A file that cannot be opened is parsed as an empty TIniText().
 */
#include "service/TServiceSettings.h"

#include "app/TIniText.h"
#include "app/TSettings.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// A missing or unparsable value takes the fallback, and the result is always clamped to [low,
// high]. For example, MaxClients 5000 becomes 1024 and 0 becomes 1.
qint32 ReadInt(const TIniText &ini, const char *section, const char *key, qint32 fallback, qint32 low, qint32 high)
{
    return std::clamp(ParseSettingInteger(ini.Value(section, key)).value_or(fallback), low, high);
}

// An empty value counts as missing, so "Listen=" keeps the default address rather than an empty
// one.
QString ReadText(const TIniText &ini, const char *section, const char *key, const QString &fallback)
{
    const std::optional<QByteArray> value = ini.Value(section, key);
    return value && !value->isEmpty() ? QString::fromUtf8(*value) : fallback;
}

} // namespace

TServiceSettings TServiceSettings::Load(const QString &settingsFile)
{
    QFile file(settingsFile);
    const TIniText ini = file.open(QIODevice::ReadOnly) ? TIniText(file.readAll()) : TIniText();
    TServiceSettings settings;
    TNutServer &nut = settings.NutServer;
    // An absent Enabled key means off; any nonzero integer, such as 2, means on.
    nut.Enabled = ParseSettingInteger(ini.Value("NutServer", "Enabled")).value_or(0) != 0;
    nut.Listen = ReadText(ini, "NutServer", "Listen", nut.Listen);
    nut.LowRuntime = ReadInt(ini, "NutServer", "LowRuntime", nut.LowRuntime, 0, 86400);
    nut.MaxClients = ReadInt(ini, "NutServer", "MaxClients", nut.MaxClients, 1, 1024);
    nut.IdleTimeout = ReadInt(ini, "NutServer", "IdleTimeout", nut.IdleTimeout, 0, 86400);
    nut.MaxAge = ReadInt(ini, "NutServer", "MaxAge", nut.MaxAge, 0, 86400);
    // The default is empty and FileBeside keeps it empty, so no certificate path is set unless the
    // file names one.
    nut.CertFile = FileBeside(settingsFile, ReadText(ini, "NutServer", "CertFile", {}));
    nut.KeyFile = FileBeside(settingsFile, ReadText(ini, "NutServer", "KeyFile", {}));
    nut.RequireTls = ParseSettingInteger(ini.Value("NutServer", "RequireTls")).value_or(0) != 0;

    TNotify &notify = settings.Notify;
    notify.Command = ReadText(ini, "Notify", "Command", notify.Command);
    notify.Timeout = ReadInt(ini, "Notify", "Timeout", notify.Timeout, 1, 3600);

    TModbusServer &modbus = settings.ModbusServer;
    modbus.Enabled = ParseSettingInteger(ini.Value("ModbusServer", "Enabled")).value_or(0) != 0;
    modbus.Listen = ReadText(ini, "ModbusServer", "Listen", modbus.Listen);
    modbus.MaxClients = ReadInt(ini, "ModbusServer", "MaxClients", modbus.MaxClients, 1, 1024);
    // The floor here is 1, unlike NutServer's IdleTimeout, where 0 keeps idle connections open.
    modbus.IdleTimeout = ReadInt(ini, "ModbusServer", "IdleTimeout", modbus.IdleTimeout, 1, 86400);

    TSnmp &snmp = settings.Snmp;
    snmp.Enabled = ParseSettingInteger(ini.Value("Snmp", "Enabled")).value_or(0) != 0;
    snmp.AgentXSocket = ReadText(ini, "Snmp", "AgentXSocket", snmp.AgentXSocket);
    snmp.Contexts = ReadText(ini, "Snmp", "Contexts", snmp.Contexts);
    return settings;
}

QString TServiceSettings::UsersFile(const QString &settingsFile)
{
    return QFileInfo(settingsFile).absolutePath() + QStringLiteral("/upsd.users");
}

QString TServiceSettings::FileBeside(const QString &settingsFile, const QString &path)
{
    if (path.isEmpty())
        return {};
    // For settings file /etc/app/settings.ini, "certs/a.pem" becomes /etc/app/certs/a.pem; an
    // absolute path is returned unchanged.
    return QFileInfo(path).isAbsolute() ? path : QFileInfo(settingsFile).absoluteDir().filePath(path);
}
