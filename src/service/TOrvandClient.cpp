/*
 * Client for a JSON HTTP API under the base URL FBase. Each call builds a URL from FBase and a
 * request with the transfer timeout, optional Basic authorization and extra CA certificates.
 * Deliver caps the reply's size, turns it into a TOrvandReply through Finish and passes it to the
 * caller's callback. Posts add the login fields to the body and are sent only over https, or over
 * http to loopback. ReadDataLog streams into a QSaveFile through THttpFileDownload and commits it
 * only for a whole number of records; every transfer is tracked by QPointer so CancelTransfers can
 * stop those still running.
 */
#include "service/TOrvandClient.h"

#include "service/THttpFileDownload.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <memory>
#include <utility>

namespace {

constexpr int kRecordSize = 128;

// A reply for a request that failed before or outside HTTP; Status keeps its default.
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
    // HTTP Basic scheme: Base64 of the UTF-8 "name:password"; for "a" and "b" the header is "Basic
    // YTpi".
    FAuthorization = "Basic " + (name + QLatin1Char(':') + password).toUtf8().toBase64();
}

// A host name other than localhost makes a null QHostAddress, which is not loopback, so only
// literal loopback addresses pass over http.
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
    // Trailing slashes go so the joined path has none doubled: base "/orv/" and "/api/events" give
    // "/orv/api/events".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    QUrlQuery items;
    for (const auto &[key, value] : query)
        if (!value.isEmpty())
            items.addQueryItem(key, value);
    // This replaces any query FBase carried.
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
        // Starting from the default configuration adds these CAs to the system ones rather than
        // replacing them.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(FCaCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

void TOrvandClient::Track(QObject *transfer)
{
    // Entries whose objects were deleted are null and are pruned here, so the list does not grow
    // with every request.
    FTransfers.removeIf([](const QPointer<QObject> &ended) { return ended.isNull(); });
    FTransfers.append(transfer);
}

void TOrvandClient::Deliver(QNetworkReply *reply, TDone done)
{
    Track(reply);
    // Shared because both lambdas read it and it must outlive this call.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, tooLarge](qint64 received, qint64) {
        // received is the running total; past FMaxReplyBytes the reply is aborted once, and the
        // finished handler sees the flag and reports BAD-REPLY instead of parsing.
        if (received <= FMaxReplyBytes || *tooLarge)
            return;
        *tooLarge = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge, done = std::move(done)] {
        reply->deleteLater();
        if (*tooLarge) {
            done(Failed("BAD-REPLY", QStringLiteral("the reply is larger than %1 MiB").arg(FMaxReplyBytes >> 20)));
            return;
        }
        // After an abort or error the reply may be closed, and nothing is read from it.
        done(Finish(reply, reply->isOpen() ? reply->readAll() : QByteArray()));
    });
}

TOrvandReply TOrvandClient::Finish(QNetworkReply *reply, const QByteArray &body)
{
    TOrvandReply out;
    // Status 0 means no HTTP response arrived, so the error is the network's.
    out.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        out.Body = document.object();
    if (out.Status == 0) {
        out.Error = QStringLiteral("NETWORK");
        out.Message = reply->errorString();
        return out;
    }
    // A 2xx answer counts only when its body is a JSON object.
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
        // An error without the API's JSON fields becomes e.g. "HTTP-404" with the first 200 bytes
        // of the body as message.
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
    // These inserts override any same keys the caller put in the body.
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

void TOrvandClient::ReadDataLog(const QString &from, const QString &to, int address, const QString &path, TDone done)
{
    // Shared so the callback keeps the file alive; QSaveFile writes to a temporary file and
    // replaces the target only on commit.
    auto file = std::make_shared<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        done(Failed("FILE", file->errorString()));
        return;
    }
    const QUrl url = Url(QStringLiteral("/api/datalog"),
                         {{QStringLiteral("from"), from},
                          {QStringLiteral("to"), to},
                          {QStringLiteral("address"), address > 0 ? QString::number(address) : QString()}});
    Track(new THttpFileDownload(url, FAuthorization, FCaCertificates, FTimeoutMs, *file,
                      [file, done = std::move(done)](int status, const QByteArray &errorBody, const QString &failure,
                                                     qint64 bytes) {
        TOrvandReply out;
        out.Status = status;
        const QJsonDocument document = QJsonDocument::fromJson(errorBody);
        if (document.isObject())
            out.Body = document.object();
        // Checked in order: network failure, HTTP status, write failure, record size, commit.
        // Example: 384 bytes give 3 records; 300 bytes give BAD-REPLY.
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
        // Cancelling leaves the target path as it was before the download.
        if (!out.Ok)
            file->cancelWriting();
        done(out);
    }, this));
}

void TOrvandClient::CancelTransfers()
{
    // The list is emptied before anything is aborted, so it starts fresh.
    const QList<QPointer<QObject>> transfers = std::exchange(FTransfers, {});
    for (const QPointer<QObject> &transfer : transfers) {
        if (transfer.isNull())
            continue;
        if (auto *reply = qobject_cast<QNetworkReply *>(transfer.data())) {
            // Removing this object's connections first keeps the finished handler, and so the
            // caller's callback, from running for the aborted reply.
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
            reply->deleteLater();
        } else {
            // A download's file is dropped with it, uncommitted.
            delete transfer.data();
        }
    }
}
