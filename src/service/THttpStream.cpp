#include "service/THttpStream.h"

#include "service/THttpConnectionGuard.h"

#include <QTcpSocket>

void THttpStream::Start(QTcpSocket *socket, QByteArray head, LogRanges::TBlocks blocks, THttpConnectionGuard &guard)
{
    // The connection ends with the reply: a request sent meanwhile is not
    // answered (the guard drops it), and the client is told so.
    head += "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    socket->write(head);
    // Fewer, larger writes for a reply of a gigabyte.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBuffer);
    guard.NoteStreaming(socket);
    auto *stream = new THttpStream(socket, std::move(blocks), guard);
    stream->Fill();
}

THttpStream::THttpStream(QTcpSocket *socket, LogRanges::TBlocks blocks, THttpConnectionGuard &guard)
    : QObject(socket), FSocket(socket), FBlocks(std::move(blocks)), FGuard(guard)
{
    connect(socket, &QTcpSocket::bytesWritten, this, &THttpStream::Fill);
    // A client that takes nothing for as long as an idle one may stay is
    // dropped: its slot is not held by a reply nobody reads.
    FStall.setSingleShot(true);
    FStall.setInterval(guard.Limits().IdleTimeoutMs);
    FStall.callOnTimeout(this, [this] {
        if (!FSocket.isNull())
            FGuard.Drop(FSocket);
    });
}

void THttpStream::Fill()
{
    if (FSocket.isNull() || FDone || FSocket->state() != QAbstractSocket::ConnectedState)
        return;
    FStall.start();
    while (FSocket->bytesToWrite() < kLowWater) {
        std::optional<QByteArray> block;
        try {
            block = FBlocks();
        } catch (const std::exception &) {
            // A file that fails under us ends the reply short, without the
            // last chunk, so the client sees a broken reply, not a short log.
            FDone = true;
            FSocket->abort();
            return;
        }
        if (!block) {
            FDone = true;
            FSocket->write("0\r\n\r\n");
            FSocket->disconnectFromHost();
            deleteLater();
            return;
        }
        if (block->isEmpty())
            continue;
        FSocket->write(QByteArray::number(block->size(), 16) + "\r\n");
        FSocket->write(*block);
        FSocket->write("\r\n");
    }
}
