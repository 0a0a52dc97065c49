#pragma once

#include <QString>

// The settings of the HTTP side, section "Http" of the settings file. The
// monitor's own settings code neither reads nor writes them, so a save
// keeps them as the user wrote them.
struct THttpSettings {
    bool Enabled = false;
    QString Listen = QStringLiteral("127.0.0.1:9613"); // ADDRESS:PORT
    QString CertFile; // PEM; with KeyFile, every address serves HTTPS
    QString KeyFile;
    QString Users;    // htpasswd -B file; every request then needs a user

    friend bool operator==(const THttpSettings &, const THttpSettings &) = default;

    // A missing file, key or unreadable value gives the default; a relative
    // file name is taken from the directory of the settings file.
    static THttpSettings Load(const QString &settingsFile);
};
