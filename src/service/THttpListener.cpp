/*
 * Each connection QTcpServer accepts is wrapped by AcceptSocket and put to the guard. An admitted
 * socket starts its TLS handshake if it is a QSslSocket, then is queued for the HTTP server. A
 * refused encrypted socket is aborted. A refused plain one is sent a 503 and closed.
 */
#include "service/THttpListener.h"

#include "service/THttpConnectionGuard.h"
#include "service/TTlsListener.h"

#include <QSslSocket>
#include <QTcpSocket>

THttpListener::THttpListener(THttpConnectionGuard &guard, const TTlsCertificate *tls, TServiceLog log,
                             QObject *parent)
    : QTcpServer(parent), FGuard(guard), FTls(tls), FLog(std::move(log))
{
}

void THttpListener::incomingConnection(qintptr handle)
{
    QTcpSocket *socket = AcceptSocket(handle, FTls, this);
    if (socket == nullptr)
        return;
    auto *sslSocket = qobject_cast<QSslSocket *>(socket);
    if (FGuard.Admit(socket)) {
        if (sslSocket != nullptr)
            StartServerTls(*sslSocket, QStringLiteral("HTTP server"), FLog);
        addPendingConnection(socket);
        return;
    }
    if (sslSocket != nullptr) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A refused plain socket is deleted once its 503 has gone out and the peer is gone; the check
    // below deletes it at once if the close finished without waiting.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(THttpConnectionGuard::ErrorReply(503, "Service Unavailable"));
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}
