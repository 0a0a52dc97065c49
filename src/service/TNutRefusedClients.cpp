/*
 * Holds the connections the server turned away, answering each with the refusal line until it is
 * closed. Refuse takes over a socket, writes the refusal, and either keeps it in FHeld or closes
 * it at once when kMaxHeld are already held. A held socket gets one refusal per complete line it
 * sends, up to kMaxAnswers, and then is closed. Sweep closes those held kGraceMs or longer.
 * Disconnect and error signals remove a socket through Forget.
 */
#include "service/TNutRefusedClients.h"

#include <QTcpSocket>

#include <algorithm>

const QByteArray TNutRefusedClients::kRefusal = QByteArrayLiteral("ERR ACCESS-DENIED too many clients\n");

namespace {

// A refused client's lines are counted, never read as requests; a small
// buffer is enough and keeps a flood out of memory.
constexpr qint64 kReadChunk = 1024;

} // namespace

TNutRefusedClients::TNutRefusedClients(QObject *parent) : QObject(parent)
{
}

TNutRefusedClients::~TNutRefusedClients()
{
    // Disconnecting first keeps abort's disconnected signal from reaching Forget, which would
    // erase from FHeld while this loop walks it.
    for (const THeld &held : FHeld) {
        held.Socket->disconnect(this);
        held.Socket->abort();
        held.Socket->deleteLater();
    }
}

void TNutRefusedClients::Refuse(QTcpSocket *socket)
{
    // Owning the socket means any socket not yet deleted goes with this object.
    socket->setParent(this);
    socket->write(kRefusal);
    // Over the cap the socket is never tracked: it is deleted on disconnected, or at once if
    // disconnectFromHost found nothing left to send and closed it already.
    if (HeldCount() >= kMaxHeld) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        return;
    }
    socket->setReadBufferSize(kReadChunk);
    THeld held;
    held.Socket = socket;
    held.Since.start();
    FHeld.push_back(held);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Forget(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { Forget(socket); });
}

void TNutRefusedClients::OnReadyRead(QTcpSocket *socket)
{
    const auto found = std::find_if(FHeld.begin(), FHeld.end(), [socket](const THeld &h) { return h.Socket == socket; });
    if (found == FHeld.end())
        return;
    const QByteArray input = socket->readAll();
    // Example: three newlines with Answered at 2 write two refusals, reaching 4, and the socket is
    // closed.
    for (qsizetype lines = input.count('\n'); lines > 0 && found->Answered < kMaxAnswers; --lines) {
        socket->write(kRefusal);
        ++found->Answered;
    }
    if (found->Answered >= kMaxAnswers)
        Close(socket);
}

void TNutRefusedClients::Sweep()
{
    std::vector<QTcpSocket *> expired;
    for (const THeld &held : FHeld)
        if (held.Since.elapsed() >= kGraceMs)
            expired.push_back(held.Socket);
    for (QTcpSocket *socket : expired)
        Close(socket);
}

void TNutRefusedClients::Close(QTcpSocket *socket)
{
    // What was written still goes out before the close.
    Forget(socket);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void TNutRefusedClients::Forget(QTcpSocket *socket)
{
    const auto found = std::find_if(FHeld.begin(), FHeld.end(), [socket](const THeld &h) { return h.Socket == socket; });
    if (found == FHeld.end())
        return;
    FHeld.erase(found);
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}
