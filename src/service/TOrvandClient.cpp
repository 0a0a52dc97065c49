#include "service/TOrvandClient.h"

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

QNetworkReply *TOrvandClient::Get(const QUrl &url)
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
    return FNetwork->get(request);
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
    QNetworkRequest request(url);
    request.setTransferTimeout(FTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!FAuthorization.isEmpty())
        request.setRawHeader("Authorization", FAuthorization);
    if (!FCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(FCaCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = FNetwork->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        done(Finish(reply, reply->readAll()));
    });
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
    QNetworkReply *reply = Get(Url(QStringLiteral("/api/units/%1/parameters").arg(address)));
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        done(Finish(reply, reply->readAll()));
    });
}

void TOrvandClient::ReadEvents(const QString &from, const QString &to, TDone done)
{
    // An open start still has to be a range, not the newest few.
    QNetworkReply *reply = Get(Url(QStringLiteral("/api/events"),
                                   {{QStringLiteral("from"), from.isEmpty() ? QStringLiteral("1900-01-01") : from},
                                    {QStringLiteral("to"), to}}));
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        done(Finish(reply, reply->readAll()));
    });
}

void TOrvandClient::ReadDataLog(const QString &from, const QString &to, int address, const QString &path, TDone done)
{
    auto file = std::make_shared<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        done(Failed("FILE", file->errorString()));
        return;
    }
    QNetworkReply *reply = Get(Url(QStringLiteral("/api/datalog"),
                                   {{QStringLiteral("from"), from},
                                    {QStringLiteral("to"), to},
                                    {QStringLiteral("address"), address > 0 ? QString::number(address) : QString()}}));
    // A reply is held in memory only as far as it has not been written out.
    reply->setReadBufferSize(1 << 20);
    auto written = std::make_shared<qint64>(0);
    auto failed = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, this, [reply, file, written, failed] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return; // an error body, read at the end
        const QByteArray bytes = reply->readAll();
        if (!*failed && file->write(bytes) != bytes.size())
            *failed = true;
        *written += bytes.size();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, file, written, failed, done = std::move(done)] {
        reply->deleteLater();
        TOrvandReply out = Finish(reply, reply->readAll());
        if (out.Ok && reply->error() != QNetworkReply::NoError) {
            out.Ok = false;
            out.Error = QStringLiteral("NETWORK");
            out.Message = reply->errorString();
        }
        if (out.Ok && (*failed || *written % kRecordSize != 0)) {
            out.Ok = false;
            out.Error = *failed ? QStringLiteral("FILE") : QStringLiteral("BAD-REPLY");
            out.Message = *failed ? file->errorString() : QStringLiteral("the reply is no whole number of records");
        }
        if (!out.Ok || !file->commit()) {
            file->cancelWriting();
            if (out.Ok) {
                out.Ok = false;
                out.Error = QStringLiteral("FILE");
                out.Message = file->errorString();
            }
            done(out);
            return;
        }
        out.Body.insert("records", *written / kRecordSize);
        done(out);
    });
}
