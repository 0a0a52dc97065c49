/*
 * Runs a private Prometheus or Alertmanager on a free loopback port and queries it over HTTP, and
 * provides a small server that keeps the JSON bodies Alertmanager posts. StartPrometheus and
 * StartAlertmanager write the configuration into the directory. StartTool then finds the program
 * on PATH, starts it through PeerProcess and polls /-/ready. WebhookReceiver keeps one byte buffer
 * per socket in FBuffers until a whole request is there.
 */
#include "support/MonitoringStack.h"

#include "support/EventWait.h"
#include "support/LoopbackPort.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace {

bool WriteConfig(const QString &path, const QByteArray &config)
{
    QFile file(path);
    // A write counts only when every byte went out, so a short write fails the start.
    return file.open(QIODevice::WriteOnly) && file.write(config) == config.size();
}

// Waits for the tool's readiness endpoint; false when the tool ends first.
bool AwaitReady(quint16 port, int timeoutMs)
{
    QNetworkAccessManager network;
    return WaitUntil([&] {
        // Each attempt is a fresh GET, allowed at most 2 s. The unique_ptr deletes the reply
        // before the next attempt.
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/-/ready").arg(port)))));
        WaitUntil([&] { return reply->isFinished(); }, 2000);
        return reply->isFinished() && reply->error() == QNetworkReply::NoError;
    }, timeoutMs);
}

quint16 StartTool(PeerProcess &process, const char *program, const QStringList &arguments, quint16 port)
{
    const QString path = QStandardPaths::findExecutable(QLatin1String(program));
    // An empty path means the program is not on PATH. Port 0 then means "not started", as it does
    // when the 60 s readiness wait runs out.
    if (path.isEmpty() || !process.Start(path, arguments))
        return 0;
    return AwaitReady(port, 60000) ? port : 0;
}

} // namespace

QJsonObject GetJson(quint16 port, const QString &pathAndQuery, int timeoutMs)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery)))));
    // The network error is not checked, so any body that came is parsed. A body that is not a JSON
    // object gives an empty object, as a time-out does.
    if (!WaitUntil([&] { return reply->isFinished(); }, timeoutMs))
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// A missing "data" or "result" key gives an empty array, so a failed query looks like one with no
// series.
QJsonArray PrometheusQuery(quint16 port, const QString &promql)
{
    // Every byte but the unreserved ones encoded: Go reads "+" as a blank.
    return GetJson(port, QStringLiteral("/api/v1/query?query=") + QString::fromLatin1(QUrl::toPercentEncoding(promql)))
        .value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
}

quint16 StartPrometheus(PeerProcess &process, const QString &directory, const QByteArray &config,
                        const QStringList &extraArguments)
{
    const QString configPath = QDir(directory).filePath(QStringLiteral("prometheus.yml"));
    if (!WriteConfig(configPath, config))
        return 0;
    const quint16 port = FreeLoopbackPort();
    return StartTool(process, "prometheus",
                     QStringList{QStringLiteral("--config.file=") + configPath,
                                 QStringLiteral("--storage.tsdb.path=") + QDir(directory).filePath(QStringLiteral("data")),
                                 QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port),
                                 QStringLiteral("--log.level=warn")}
                         + extraArguments,
                     port);
}

quint16 StartAlertmanager(PeerProcess &process, const QString &directory, const QByteArray &config)
{
    const QString configPath = QDir(directory).filePath(QStringLiteral("alertmanager.yml"));
    if (!WriteConfig(configPath, config))
        return 0;
    const quint16 port = FreeLoopbackPort();
    return StartTool(process, "prometheus-alertmanager",
                     {QStringLiteral("--config.file=") + configPath,
                      QStringLiteral("--storage.path=") + QDir(directory).filePath(QStringLiteral("am-data")),
                      QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port),
                      // No gossip port on every address: one Alertmanager alone.
                      QStringLiteral("--cluster.listen-address="), QStringLiteral("--log.level=warn")},
                     port);
}

bool WebhookReceiver::Listen()
{
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several connections, so all pending ones are
        // taken.
        while (QTcpSocket *socket = FServer.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The buffer goes with its socket, before deleteLater frees the socket.
                FBuffers.erase(socket);
                socket->deleteLater();
            });
        }
    });
    return FServer.listen(QHostAddress::LocalHost, 0);
}

void WebhookReceiver::OnReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = FBuffers[socket];
    buffer += socket->readAll();
    // Requests one after the other on a kept-alive connection.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        qsizetype length = 0;
        // Header names match in any case. mid(15) skips the 15 characters of "content-length:",
        // and trimmed() drops the blank and the '\r' left by splitting on '\n'. With no such
        // header the body is 0 bytes.
        for (const QByteArray &line : buffer.left(headEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The whole body must be there: with the blank line at index 100 and Content-Length 20,
        // the buffer needs 124 bytes.
        if (buffer.size() < headEnd + 4 + length)
            return;
        FPayloads.push_back(QJsonDocument::fromJson(buffer.mid(headEnd + 4, length)).object());
        // Only this request is removed, so a request sent right after it stays for the next pass
        // of the loop.
        buffer.remove(0, headEnd + 4 + length);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    }
}
