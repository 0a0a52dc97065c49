#pragma once

#include "service/ModbusGatewayAnswer.h"
#include "service/ServiceLog.h"
#include "service/TListenAddress.h"
#include "service/TModbusGatewayCounters.h"
#include "service/TModbusTcpCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

// A Modbus TCP server that answers for every unit of the device list from
// the registers the monitor last read, so a building management system
// reads the units without a second master on the bus. The unit identifier
// is the bus address. It runs on the engine's thread and never waits: a
// request must be whole within a deadline, a client that sends nothing for
// the idle time-out or does not read its replies is dropped, and the number
// of clients is capped.
class TModbusGateway : public QObject
{
    Q_OBJECT

public:
    struct TLimits {
        int MaxClients = 32;
        int IdleTimeoutMs = 300000;         // no request for this long
        int RequestDeadlineMs = 10000;      // a request begun must be whole by then
        qint64 MaxPendingReplies = 65536;   // bytes sent but not yet taken by the client
    };
    // Kernel bytes read per turn of the event loop for one client.
    static constexpr qint64 kReadChunk = 4096;

    TModbusGateway(TModbusGatewayData data, TModbusGatewayCounters &counters, TServiceLog log,
                   QObject *parent = nullptr);
    ~TModbusGateway() override;

    void SetLimits(const TLimits &limits) { FLimits = limits; }
    // False, with the reason in problems, when libmodbus cannot be used.
    bool Ready(QStringList *problems) const;
    // Listens on every address; those that cannot be bound add a problem.
    // True when at least one listens.
    bool Listen(const QList<TListenAddress> &addresses, QStringList *problems);
    void Close();

    QList<TListenAddress> Bound() const;
    int ClientCount() const { return static_cast<int>(FClients.size()); }

    // Drops the clients past their deadlines; the gateway's timer calls it
    // every second.
    void Sweep();

private:
    struct TClient {
        QTcpSocket *Socket = nullptr;
        QByteArray Peer;
        QByteArray Pending;        // the start of a request not yet whole
        QElapsedTimer LastRequest; // since the last whole request, or the connect
        QElapsedTimer RequestBegun; // valid while Pending holds a part
    };

    void OnNewConnection(QTcpServer *server);
    void OnReadyRead(TClient &client);
    // Answers the whole requests of the client's buffer; an empty text, or
    // why the client is to be dropped.
    QString HandleRequests(TClient &client);
    QByteArray Answer(const TModbusRequest &request);
    void Drop(TClient &client, const QString &why);
    void Forget(QTcpSocket *socket);
    TClient *ClientOf(QTcpSocket *socket);
    void Log(const QString &line) const;

    TModbusGatewayData FData;
    TModbusGatewayCounters &FCounters;
    TServiceLog FLog;
    TLimits FLimits;
    TModbusTcpCodec FCodec;
    std::vector<QTcpServer *> FServers;
    std::vector<std::unique_ptr<TClient>> FClients;
    QTimer FSweepTimer;
    bool FCapReported = false;
};
