#pragma once

#include "service/ServiceLog.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// The certificate and private key a server shows its TLS clients, read from
// two PEM files (the certificate file may carry the intermediate CAs after
// the server's own certificate). A pair that cannot be read, whose key does
// not belong to the certificate, or that has expired is logged and the one
// in use stays: a renewal gone wrong never takes TLS away from a running
// server. Everything it reports names the files, never the key.
class TTlsCertificate
{
public:
    // Days before the end of a certificate from which it is reported.
    static constexpr int kWarnDays = 14;

    // role names the server in the log: "NUT server", "HTTP server".
    TTlsCertificate(QString role, TServiceLog log);

    // Reads the pair; true when it is now the one in use. Also reports a
    // key file that others than the program's user may read.
    bool Load(const QString &certFile, const QString &keyFile,
              const QDateTime &now = QDateTime::currentDateTimeUtc());
    // No TLS any more: the settings name no certificate.
    void Clear();
    // As a settings section names the files: neither clears, both load,
    // only one is logged as a mistake (naming the section) and clears.
    // False when no new pair was taken.
    bool Configure(const QString &certFile, const QString &keyFile, const QString &section);

    bool Available() const { return !FChain.isEmpty(); }
    const QString &CertFile() const { return FCertFile; }
    QDateTime Expiry() const;

    // The server side of a TLS connection with this certificate: TLS 1.2
    // or 1.3, no client certificate asked for. Empty when none is loaded.
    QSslConfiguration ServerConfiguration() const;

    // Reports, at most once a calendar day (UTC), a certificate in use that
    // ends within kWarnDays or has ended; a timer calls it every hour.
    void CheckExpiry(const QDateTime &now = QDateTime::currentDateTimeUtc());

private:
    void Log(const QString &line) const;

    QString FRole;
    TServiceLog FLog;
    QString FCertFile;
    QList<QSslCertificate> FChain;
    QSslKey FKey;
    QDate FExpiryReported; // the day the last expiry report was given
};
