#pragma once

#include "service/ServiceLog.h"

#include <QTcpServer>

class QSslSocket;
class QTcpSocket;
class TTlsCertificate;

// The socket of an accepted connection: while the certificate is loaded a
// QSslSocket that speaks plain TCP until the server starts TLS on it, a
// plain QTcpSocket otherwise. Null when the descriptor cannot be taken; it
// is closed then.
QTcpSocket *AcceptSocket(qintptr handle, const TTlsCertificate *tls, QObject *parent);

// Starts the server side of TLS on the socket and logs, naming the role
// and the peer, a handshake that fails; such a socket then closes by
// itself.
void StartServerTls(QSslSocket &socket, const QString &role, const TServiceLog &log);

// A TCP server whose connections come from AcceptSocket: each one carries
// the certificate in use when it was accepted, so a reloaded certificate
// serves the next connection without a restart.
class TTlsListener : public QTcpServer
{
    Q_OBJECT

public:
    explicit TTlsListener(const TTlsCertificate *tls, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    const TTlsCertificate *FTls;
};
