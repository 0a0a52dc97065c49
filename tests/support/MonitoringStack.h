#pragma once

#include "support/PeerProcess.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <map>
#include <vector>

// The field's monitoring tools as the tests run them, on 127.0.0.1 only:
// a Prometheus server and an Alertmanager of their own (never the
// machine's services), in a scratch directory, on free ports.

// GET on 127.0.0.1 through Qt's own client, which also reads Go's chunked
// replies; the JSON object of the answer, or an empty one when none came in
// time.
QJsonObject GetJson(quint16 port, const QString &pathAndQuery, int timeoutMs = 5000);

// An instant query: "data.result" of the answer.
QJsonArray PrometheusQuery(quint16 port, const QString &promql);

// Starts prometheus with this configuration in the directory and waits
// until it is ready; its port, or 0 with the process's ErrorText() saying
// why.
quint16 StartPrometheus(PeerProcess &process, const QString &directory, const QByteArray &config,
                        const QStringList &extraArguments = {});

// Starts Debian's prometheus-alertmanager likewise, without its cluster port.
quint16 StartAlertmanager(PeerProcess &process, const QString &directory, const QByteArray &config);

// A webhook receiver for Alertmanager: takes HTTP POSTs and keeps each JSON
// body, answering 200.
class WebhookReceiver : public QObject
{
public:
    bool Listen();
    quint16 Port() const { return FServer.serverPort(); }
    const std::vector<QJsonObject> &Payloads() const { return FPayloads; }

private:
    void OnReadyRead(QTcpSocket *socket);

    std::map<QTcpSocket *, QByteArray> FBuffers;
    std::vector<QJsonObject> FPayloads;
    // Last, so it goes first: its sockets say they disconnect as they go,
    // and the buffers must still be there.
    QTcpServer FServer;
};
