/*
 * Helpers for TCP services: listen and report the outcome, and read a peer's address in one
 * consistent form.
 */
#include "service/TcpListen.h"

#include "service/ProcessDescription.h"

#include <QTcpServer>

bool ListenAndReport(QTcpServer &server, const TListenAddress &address, const QString &who, const TServiceLog &log,
                     QStringList *problems)
{
    if (!server.listen(address.Address, address.Port)) {
        if (problems != nullptr)
            problems->append(QStringLiteral("%1 cannot listen on %2: %3%4")
                                 .arg(who, address.Text(), server.errorString(), PortInUseNote(address.Port)));
        return false;
    }
    // Reads back the address and port actually bound, so asking for port 0 logs the port the
    // system chose.
    const TListenAddress bound{server.serverAddress(), server.serverPort()};
    if (log)
        log(QStringLiteral("%1 listening on %2%3")
                .arg(who, bound.Text(),
                     bound.Address.isLoopback() ? QString()
                                                : QStringLiteral(" (not a loopback address: other hosts can reach it)")));
    return true;
}

QHostAddress PeerAddress(const QAbstractSocket &socket)
{
    const QHostAddress address = socket.peerAddress();
    bool isV4 = false;
    // A v4 client on a dual-stack socket appears in the ::ffff: mapped form; toIPv4Address unwraps
    // it, so logs and comparisons see the plain v4 address.
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

QByteArray PeerAddressText(const QAbstractSocket &socket)
{
    return PeerAddress(socket).toString().toLatin1();
}
