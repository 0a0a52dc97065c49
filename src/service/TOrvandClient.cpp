#include "service/TOrvandClient.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

constexpr int kRecordSize = 128;

TOrvandReply Failed(const char *word, const QString &message)
{
    TOrvandReply reply;
    reply.Error = QLatin1String(word);
    reply.Message = message;
    return reply;
}

} // namespace

TOrvandClient::TOrvandClient(const QUrl &base, QObject *parent)
    : QObject(parent), FBase(base), FNetwork(new QNetworkAccessManager(this))
{
}

void TOrvandClient::SetHttpUser(const QString &name, const QString &password)
{
    FAuthorization = "Basic " + (name + QLatin1Char(':') + password).toUtf8().toBase64();
}

bool TOrvandClient::MaySendPassword(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QUrl TOrvandClient::Url(const QString &path, const QList<std::pair<QString, QString>> &query) const
{
    QUrl url = FBase;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    QUrlQuery items;
    for (const auto &[key, value] : query)
        if (!value.isEmpty())
            items.addQueryItem(key, value);
    url.setQuery(items);
    return url;
}

QNetworkRequest TOrvandClient::Request(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(FTimeoutMs);
    if (!FAuthorization.isEmpty())
        request.setRawHeader("Authorization", FAuthorization);
    if (!FCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(FCaCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

void TOrvandClient::Deliver(QNetworkReply *reply, TDone done)
{
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        done(Finish(reply, reply->isOpen() ? reply->readAll() : QByteArray()));
    });
}

TOrvandReply TOrvandClient::Finish(QNetworkReply *reply, const QByteArray &body)
{
    TOrvandReply out;
    out.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        out.Body = document.object();
    if (out.Status == 0) {
        out.Error = QStringLiteral("NETWORK");
        out.Message = reply->errorString();
        return out;
    }
    out.Ok = out.Status >= 200 && out.Status < 300;
    if (out.Ok && !document.isObject()) {
        // Another server on the port, or a proxy's page: nothing of it is
        // taken for orvand's answer.
        out.Ok = false;
        out.Error = QStringLiteral("BAD-REPLY");
        out.Message = QStringLiteral("the reply is not orvand's JSON");
        return out;
    }
    if (!out.Ok) {
        out.Error = out.Body.value(QLatin1String("error")).toString();
        out.Message = out.Body.value(QLatin1String("message")).toString();
        if (out.Error.isEmpty()) {
            out.Error = QStringLiteral("HTTP-%1").arg(out.Status);
            out.Message = QString::fromUtf8(body.left(200)).trimmed();
        }
    }
    return out;
}

void TOrvandClient::Post(const QString &path, QJsonObject body, const TOrvandLogin &login, TDone done)
{
    const QUrl url = Url(path);
    if (!MaySendPassword(url)) {
        done(Failed("NOT-SENT", QStringLiteral("a password goes to another host over https:// only")));
        return;
    }
    body.insert("user", login.User);
    body.insert("password", login.Password);
    body.insert("operatorPassword", login.OperatorPassword);
    QNetworkRequest request = Request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    Deliver(FNetwork->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)), std::move(done));
}

void TOrvandClient::SendCommand(int address, const QString &command, const std::optional<QString> &value,
                                const TOrvandLogin &login, TDone done)
{
    QJsonObject body{{"command", command}};
    if (value)
        body.insert("value", *value);
    Post(QStringLiteral("/api/units/%1/command").arg(address), body, login, std::move(done));
}

void TOrvandClient::WriteParameter(int address, const QString &name, const QString &value, const TOrvandLogin &login,
                                   TDone done)
{
    Post(QStringLiteral("/api/units/%1/parameters").arg(address), QJsonObject{{"name", name}, {"value", value}}, login,
         std::move(done));
}

void TOrvandClient::ReadParameters(int address, TDone done)
{
    Deliver(FNetwork->get(Request(Url(QStringLiteral("/api/units/%1/parameters").arg(address)))), std::move(done));
}

void TOrvandClient::ReadOutcome(qint64 ticket, TDone done)
{
    Deliver(FNetwork->get(Request(Url(QStringLiteral("/api/tickets/%1").arg(ticket)))), std::move(done));
}

void TOrvandClient::ReadEvents(const QString &from, const QString &to, TDone done)
{
    // An open start still has to be a range, not the newest few.
    Deliver(FNetwork->get(Request(Url(QStringLiteral("/api/events"),
                                      {{QStringLiteral("from"), from.isEmpty() ? QStringLiteral("1900-01-01") : from},
                                       {QStringLiteral("to"), to}}))),
            std::move(done));
}

namespace {

// One GET whose reply body goes straight into a file as it arrives: the
// data log of a month is a gigabyte and more, which Qt's network access
// hands on several times slower than a socket read in this thread. Speaks
// just the HTTP/1.1 that orvand answers with: a status line, headers, and a
// body of Content-Length bytes or in chunks.
class TFileDownload : public QObject
{
public:
    using TFinished = std::function<void(int status, const QByteArray &errorBody, const QString &failure, qint64 bytes)>;

    TFileDownload(const QUrl &url, const QByteArray &authorization, const QList<QSslCertificate> &caCertificates,
                  int stallMs, QSaveFile &file, TFinished finished, QObject *parent)
        : QObject(parent), FFile(file), FFinished(std::move(finished))
    {
        const bool tls = url.scheme() == QLatin1String("https");
        FSocket = tls ? new QSslSocket(this) : new QTcpSocket(this);
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + url.authority().toLatin1()
                             + "\r\nConnection: close\r\nUser-Agent: orvan-console\r\n";
        if (!authorization.isEmpty())
            request += "Authorization: " + authorization + "\r\n";
        request += "\r\n";
        FStall.setSingleShot(true);
        FStall.setInterval(stallMs);
        FStall.callOnTimeout(this, [this] { Fail(QStringLiteral("orvand stopped sending")); });
        FSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
        connect(FSocket, &QTcpSocket::readyRead, this, &TFileDownload::Read);
        connect(FSocket, &QTcpSocket::disconnected, this, [this] {
            Read();
            if (!FDone)
                Fail(QStringLiteral("the connection ended before the reply"));
        });
        connect(FSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                Fail(FSocket->errorString());
        });
        const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
        if (tls) {
            auto *ssl = static_cast<QSslSocket *>(FSocket);
            if (!caCertificates.isEmpty()) {
                QSslConfiguration configuration = ssl->sslConfiguration();
                configuration.addCaCertificates(caCertificates);
                ssl->setSslConfiguration(configuration);
            }
            connect(ssl, &QSslSocket::encrypted, this, [this, request] { FSocket->write(request); });
            ssl->connectToHostEncrypted(url.host(), port);
        } else {
            connect(FSocket, &QTcpSocket::connected, this, [this, request] { FSocket->write(request); });
            FSocket->connectToHost(url.host(), port);
        }
        FStall.start();
    }

private:
    enum class TPhase { Head, ChunkSize, ChunkData, ChunkEnd, Trailer, Body };

    void Read()
    {
        if (FDone)
            return;
        FStall.start();
        // Most reads find everything before taken: the socket's bytes are
        // then used as they are, without a copy.
        QByteArray data = FSocket->readAll();
        if (FAt == FIn.size()) {
            FIn = std::move(data);
            FAt = 0;
        } else {
            FIn += data;
        }
        while (!FDone && Step()) {
        }
        // What was taken is dropped now and then, not at every step: a
        // block is a megabyte and moving the rest each time would cost more.
        if (FAt > 0 && (FAt == FIn.size() || FAt > (4 << 20))) {
            FIn.remove(0, FAt);
            FAt = 0;
        }
    }

    // One step of the reply; false when it needs more bytes.
    bool Step()
    {
        const qsizetype available = FIn.size() - FAt;
        switch (FPhase) {
        case TPhase::Head: {
            const qsizetype end = FIn.indexOf("\r\n\r\n", FAt);
            if (end < 0)
                return available < 65536 || Fail(QStringLiteral("a reply header without end"));
            const QList<QByteArray> lines = FIn.mid(FAt, end - FAt).split('\n');
            FAt = end + 4;
            const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
            FStatus = status.value(1).toInt();
            bool chunked = false;
            FRemaining = -1;
            for (const QByteArray &line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                const QByteArray key = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (key == "transfer-encoding")
                    chunked = value.toLower().contains("chunked");
                else if (key == "content-length")
                    FRemaining = value.toLongLong();
            }
            if (FStatus == 0)
                return Fail(QStringLiteral("no HTTP reply"));
            FPhase = chunked ? TPhase::ChunkSize : TPhase::Body;
            if (FPhase == TPhase::Body && FRemaining == 0)
                return Finish();
            return true;
        }
        case TPhase::ChunkSize: {
            const qsizetype end = FIn.indexOf("\r\n", FAt);
            if (end < 0)
                return available < 64 || Fail(QStringLiteral("a broken chunk"));
            bool ok = false;
            QByteArray size = FIn.mid(FAt, end - FAt);
            if (const qsizetype extension = size.indexOf(';'); extension >= 0)
                size.truncate(extension);
            FRemaining = size.trimmed().toLongLong(&ok, 16);
            FAt = end + 2;
            if (!ok || FRemaining < 0)
                return Fail(QStringLiteral("a broken chunk"));
            FPhase = FRemaining == 0 ? TPhase::Trailer : TPhase::ChunkData;
            return true;
        }
        case TPhase::ChunkData:
        case TPhase::Body: {
            if (available == 0)
                return false;
            const qsizetype take = FRemaining < 0 ? available : std::min<qint64>(available, FRemaining);
            Take(FIn.constData() + FAt, take);
            FAt += take;
            if (FRemaining >= 0)
                FRemaining -= take;
            if (FRemaining != 0)
                return FRemaining > 0 ? false : FAt < FIn.size();
            if (FPhase == TPhase::Body)
                return Finish();
            FPhase = TPhase::ChunkEnd;
            return true;
        }
        case TPhase::ChunkEnd:
            if (available < 2)
                return false;
            FAt += 2;
            FPhase = TPhase::ChunkSize;
            return true;
        case TPhase::Trailer: {
            const qsizetype end = FIn.indexOf("\r\n", FAt);
            if (end < 0)
                return false;
            const bool last = end == FAt;
            FAt = end + 2;
            return last ? Finish() : true;
        }
        }
        return false;
    }

    void Take(const char *data, qsizetype size)
    {
        if (FStatus != 200) {
            if (FErrorBody.size() < 65536)
                FErrorBody.append(data, std::min<qsizetype>(size, 65536 - FErrorBody.size()));
            return;
        }
        if (FFailedWrite.isEmpty() && FFile.write(data, size) != size)
            FFailedWrite = FFile.errorString();
        FBytes += size;
    }

    bool Finish()
    {
        FDone = true;
        FStall.stop();
        FSocket->disconnect(this);
        FSocket->abort();
        FFinished(FStatus, FErrorBody, FFailedWrite, FBytes);
        deleteLater();
        return false;
    }

    bool Fail(const QString &why)
    {
        if (FDone)
            return false;
        FDone = true;
        FStall.stop();
        FSocket->disconnect(this);
        FSocket->abort();
        FFinished(0, {}, why, FBytes);
        deleteLater();
        return false;
    }

    QSaveFile &FFile;
    TFinished FFinished;
    QTcpSocket *FSocket = nullptr;
    QTimer FStall;
    QByteArray FIn;
    qsizetype FAt = 0;
    TPhase FPhase = TPhase::Head;
    int FStatus = 0;
    qint64 FRemaining = -1;
    qint64 FBytes = 0;
    QByteArray FErrorBody;
    QString FFailedWrite;
    bool FDone = false;
};

} // namespace

void TOrvandClient::ReadDataLog(const QString &from, const QString &to, int address, const QString &path, TDone done)
{
    auto file = std::make_shared<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        done(Failed("FILE", file->errorString()));
        return;
    }
    const QUrl url = Url(QStringLiteral("/api/datalog"),
                         {{QStringLiteral("from"), from},
                          {QStringLiteral("to"), to},
                          {QStringLiteral("address"), address > 0 ? QString::number(address) : QString()}});
    new TFileDownload(url, FAuthorization, FCaCertificates, FTimeoutMs, *file,
                      [file, done = std::move(done)](int status, const QByteArray &errorBody, const QString &failure,
                                                     qint64 bytes) {
        TOrvandReply out;
        out.Status = status;
        const QJsonDocument document = QJsonDocument::fromJson(errorBody);
        if (document.isObject())
            out.Body = document.object();
        if (status == 0) {
            out.Error = QStringLiteral("NETWORK");
            out.Message = failure;
        } else if (status != 200) {
            out.Error = out.Body.value(QLatin1String("error")).toString();
            if (out.Error.isEmpty())
                out.Error = QStringLiteral("HTTP-%1").arg(status);
            out.Message = QString::fromUtf8(errorBody.left(200)).trimmed();
        } else if (!failure.isEmpty()) {
            out.Error = QStringLiteral("FILE");
            out.Message = failure;
        } else if (bytes % kRecordSize != 0) {
            out.Error = QStringLiteral("BAD-REPLY");
            out.Message = QStringLiteral("the reply is no whole number of records");
        } else if (!file->commit()) {
            out.Error = QStringLiteral("FILE");
            out.Message = file->errorString();
        } else {
            out.Ok = true;
            out.Body = QJsonObject{{"records", bytes / kRecordSize}};
        }
        if (!out.Ok)
            file->cancelWriting();
        done(out);
    }, this);
}
