#pragma once

#include "service/ServiceLog.h"

#include <QTcpServer>

class THttpConnectionGuard;
class TTlsCertificate;

// Accepts the TCP connections of the HTTP server: each one goes under the
// guard's watch before the server sees it, and one over the cap is told
// "503 Service Unavailable" and closed without reaching the server. While
// the certificate is loaded each connection starts with a TLS handshake
// (one over the cap is closed without a word, as it cannot read one).
class THttpListener : public QTcpServer
{
    Q_OBJECT

public:
    THttpListener(THttpConnectionGuard &guard, const TTlsCertificate *tls, TServiceLog log, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    THttpConnectionGuard &FGuard;
    const TTlsCertificate *FTls;
    TServiceLog FLog;
};
