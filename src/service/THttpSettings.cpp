/*
 * Reads the Http section of the settings file over the defaults, field by field, so each key that
 * is absent or unreadable keeps its default.
 */
#include "service/THttpSettings.h"

#include "app/TIniText.h"
#include "service/TServiceSettings.h"

#include <QFile>

THttpSettings THttpSettings::Load(const QString &settingsFile)
{
    THttpSettings settings;
    QFile file(settingsFile);
    // An unreadable file gives all the defaults, with HTTP off.
    if (!file.open(QIODevice::ReadOnly))
        return settings;
    const TIniText ini(file.readAll());
    if (const auto enabled = ini.Value("Http", "Enabled")) {
        bool ok = false;
        // Base 0 takes "1", "0x1" or "010"; any non-zero number turns it on, while text such as
        // "yes" keeps the default.
        const int value = enabled->toInt(&ok, 0);
        if (ok)
            settings.Enabled = value != 0;
    }
    if (const auto listen = ini.Value("Http", "Listen"); listen && !listen->isEmpty())
        settings.Listen = QString::fromUtf8(*listen);
    const auto fileOf = [&](const char *key) {
        const auto value = ini.Value("Http", key);
        return TServiceSettings::FileBeside(settingsFile, value ? QString::fromUtf8(*value) : QString());
    };
    settings.CertFile = fileOf("CertFile");
    settings.KeyFile = fileOf("KeyFile");
    settings.Users = fileOf("Users");
    return settings;
}
