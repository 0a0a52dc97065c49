/*
 * Creates the socket for each accepted connection, encrypting or not according to whether a
 * certificate is loaded at that moment, and starts server-side TLS on request. TTlsListener routes
 * Qt's incomingConnection through AcceptSocket and queues the result for nextPendingConnection.
 * The caller later hands a QSslSocket to StartServerTls.
 */
#include "service/TTlsListener.h"

#include "service/TTlsCertificate.h"

#include <QSslSocket>

#include <unistd.h>

QTcpSocket *AcceptSocket(qintptr handle, const TTlsCertificate *tls, QObject *parent)
{
    QTcpSocket *socket = nullptr;
    if (tls != nullptr && tls->Available()) {
        auto *sslSocket = new QSslSocket(parent);
        sslSocket->setSslConfiguration(tls->ServerConfiguration());
        socket = sslSocket;
    } else {
        socket = new QTcpSocket(parent);
    }
    // Qt does not take the descriptor when adoption fails, so it is closed here rather than
    // leaked.
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        ::close(static_cast<int>(handle));
        return nullptr;
    }
    return socket;
}

void StartServerTls(QSslSocket &socket, const QString &role, const TServiceLog &log)
{
    // With the socket as context, the handler goes away with the socket; only handshake-related
    // errors are logged, not ordinary disconnects.
    QObject::connect(&socket, &QSslSocket::errorOccurred, &socket, [&socket, role, log](QAbstractSocket::SocketError error) {
        if (log && (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError
                    || error == QAbstractSocket::SslInvalidUserDataError))
            log(QStringLiteral("%1: TLS handshake with %2 failed: %3")
                    .arg(role, socket.peerAddress().toString(), socket.errorString()));
    });
    socket.startServerEncryption();
}

TTlsListener::TTlsListener(const TTlsCertificate *tls, QObject *parent) : QTcpServer(parent), FTls(tls)
{
}

void TTlsListener::incomingConnection(qintptr handle)
{
    if (QTcpSocket *socket = AcceptSocket(handle, FTls, this))
        addPendingConnection(socket);
}
