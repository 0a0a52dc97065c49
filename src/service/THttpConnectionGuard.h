#pragma once

#include "service/TConnectionQuota.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QTcpSocket;

// Keeps the HTTP clients within bounds, so that no client can hold the
// engine's thread or its memory: a cap on connections (and on those of one
// address, with room kept for the local host), a size limit on each
// request, a deadline for each request, a bound on replies a client does
// not take, and an idle time-out. When every slot is taken, the client
// whose request has been dragging on longest (or the one idle longest) makes
// room for the new one, so a handful of slow clients cannot lock a scrape
// out. It sees every received block before the HTTP parser does. A
// request the parser cannot read is closed by the HTTP server itself.
class THttpConnectionGuard : public QObject
{
    Q_OBJECT

public:
    struct TLimits {
        int MaxConnections = 32;
        int IdleTimeoutMs = 30000;             // no byte received for this long
        qint64 MaxRequestBytes = 16384;        // request line, headers and body of one request
        qint64 MaxPendingReplyBytes = 8 << 20; // answered but not yet taken by the client
        int MaxPerAddress = 8;                 // connections of one address other than the local host
        int LoopbackReserve = 4;               // slots other hosts never take
        int RequestTimeoutMs = 10000;          // from a request's first byte until it is complete
        int EvictAfterMs = 1000;               // a request this slow, or a client this idle, may be closed for a new one
    };

    // Bytes a socket reads ahead of the parser, so one turn of the event
    // loop handles a bounded amount from one client.
    static constexpr qint64 kReadBufferSize = 65536;

    explicit THttpConnectionGuard(QObject *parent = nullptr);
    ~THttpConnectionGuard() override;

    void SetLimits(const TLimits &limits) { FLimits = limits; }
    const TLimits &Limits() const { return FLimits; }

    // Takes a new connection under watch; false when the cap is reached,
    // and the caller turns it away. Call before the HTTP server sees it.
    bool Admit(QTcpSocket *socket);
    // A request of the socket has been answered: its size count starts anew.
    void NoteAnswered(QTcpSocket *socket);
    // The socket now carries a stream that runs until either side closes:
    // it is no longer idle for lack of input nor evicted for a new client,
    // and whatever it sends from now on is read and thrown away (a stream
    // answers one request only). The stream's writer bounds what it leaves
    // pending and drops the client itself.
    void NoteStreaming(QTcpSocket *socket);
    // Closes one connection at once.
    void Drop(QTcpSocket *socket);
    // Drops every connection.
    void CloseAll();

    int ConnectionCount() const { return static_cast<int>(FConnections.size()); }

    // Closes idle connections and forgets closed ones; a timer calls it
    // every second.
    void Sweep();

    // The whole reply for a request that is turned away, with
    // "Connection: close".
    static QByteArray ErrorReply(int status, const char *reason);

private:
    struct TConnection {
        QPointer<QTcpSocket> Socket;
        QElapsedTimer LastInput;
        QHostAddress Peer;
        QElapsedTimer RequestStarted; // valid from a request's first byte until it is answered
        qint64 Unanswered = 0;
        bool TurnedAway = false; // told why and being closed
        bool Streaming = false;
    };

    void OnReadyRead(QTcpSocket *socket);
    void TurnAway(TConnection &connection, int status, const char *reason);
    void Abort(TConnection &connection);
    TConnection *Find(QTcpSocket *socket);
    // Closes the connection that holds its slot with the least use, when
    // one has done so long enough; false when none may be closed.
    bool MakeRoom();
    void Forget(QTcpSocket *socket);

    TLimits FLimits;
    TConnectionQuota FQuota;
    std::vector<std::unique_ptr<TConnection>> FConnections;
    QTimer FSweepTimer;
};
