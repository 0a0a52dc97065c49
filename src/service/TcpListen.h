#pragma once

#include "service/ServiceLog.h"
#include "service/TListenAddress.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <algorithm>

class QAbstractSocket;
class QTcpServer;

// Lets `server` listen on `address` for the service called `who` ("NUT
// server"): logs where it listens, with the port actually bound and a word
// when other hosts can reach it, and true; or adds why it cannot to
// `problems` (with the program that holds the port, when one does) and false.
bool ListenAndReport(QTcpServer &server, const TListenAddress &address, const QString &who, const TServiceLog &log,
                     QStringList *problems);

// The peer's address, a v4 client of a dual-stack socket as plain v4.
QHostAddress PeerAddress(const QAbstractSocket &socket);
// The same as the log shows it.
QByteArray PeerAddressText(const QAbstractSocket &socket);

// Where in `clients` (owning pointers to records with a `Socket`) the
// client of `socket` is; end() when it is not there.
template <typename Clients, typename Socket>
auto FindClientOf(Clients &clients, const Socket *socket)
{
    return std::find_if(clients.begin(), clients.end(), [socket](const auto &client) { return client->Socket == socket; });
}
