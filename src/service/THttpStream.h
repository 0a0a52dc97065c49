#pragma once

#include "service/LogRanges.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;
class THttpConnectionGuard;

// Sends one reply whose body is made block by block, in HTTP/1.1 chunked
// encoding: the next block is made only when the client has taken most of
// what was sent, so a slow client holds at most a block and kLowWater
// bytes of the server's memory, and a client that takes nothing is closed
// after the guard's idle time. Lives as a child of the socket.
class THttpStream : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kLowWater = 2 * 1024 * 1024;
    static constexpr int kSendBuffer = 4 * 1024 * 1024;

    // Writes `head` (status line and headers, without the blank line that
    // ends them; Transfer-Encoding and Connection are added) and starts
    // sending the blocks; the connection is closed after the last.
    static void Start(QTcpSocket *socket, QByteArray head, LogRanges::TBlocks blocks, THttpConnectionGuard &guard);

private:
    THttpStream(QTcpSocket *socket, LogRanges::TBlocks blocks, THttpConnectionGuard &guard);
    void Fill();

    QPointer<QTcpSocket> FSocket;
    LogRanges::TBlocks FBlocks;
    THttpConnectionGuard &FGuard;
    QTimer FStall;
    bool FDone = false;
};
