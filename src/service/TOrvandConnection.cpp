/*
 * Follows orvand's live event stream for a console and turns it into checked signals, retrying on
 * its own when it breaks. Start() calls Open(), which issues GET /api/live; OnHead checks the
 * status and content type, OnData feeds bytes through the SSE parser, and Handle checks each JSON
 * message and emits it. Any breach of the limits, an error, a close or a stall goes through
 * Fail(), which drops the reply and arms the retry timer, whose timeout calls Open() again. FReply
 * being null means no request is under way, and every handler returns early on that.
 */
#include "service/TOrvandConnection.h"

#include "service/TOrvandClient.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QSslConfiguration>

#include <algorithm>

namespace {

// The stall watch runs this often, so a stall or a missing snapshot is caught at most this long
// after its limit.
constexpr int kWatchIntervalMs = 500;

} // namespace

QUrl TOrvandConnection::ParseUrl(const QString &text, QString *error)
{
    // StrictMode makes malformed input invalid instead of being repaired, so a typo is reported
    // rather than guessed at.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    QString why;
    if (!url.isValid())
        why = QStringLiteral("not a URL");
    else if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        why = QStringLiteral("not an http:// or https:// URL");
    else if (url.host().isEmpty())
        why = QStringLiteral("no host");
    else if (url.hasQuery() || url.hasFragment())
        why = QStringLiteral("a query or fragment has no place in it");
    if (why.isEmpty()) {
        QUrl kept = url;
        QString path = url.path();
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        kept.setPath(path);
        return kept;
    }
    if (error != nullptr)
        *error = QStringLiteral("\"%1\": %2").arg(text.trimmed(), why);
    return {};
}

// Empty pieces such as the one in "a,,b" are skipped. The first bad URL ends the parse with
// ParseUrl's error, and a valid URL always has a host, so it is never empty.
QList<QUrl> TOrvandConnection::ParseUrlList(const QString &text, QString *error)
{
    QList<QUrl> urls;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QUrl url = ParseUrl(part, error);
        if (url.isEmpty())
            return {};
        urls << url;
    }
    if (urls.isEmpty() && error != nullptr)
        *error = QStringLiteral("no orvand URL given");
    return urls;
}

TOrvandConnection::TOrvandConnection(const QUrl &url, QObject *parent) : QObject(parent), FUrl(url)
{
    FRetryTimer.setSingleShot(true);
    connect(&FRetryTimer, &QTimer::timeout, this, &TOrvandConnection::Open);
    FWatchTimer.setInterval(kWatchIntervalMs);
    connect(&FWatchTimer, &QTimer::timeout, this, &TOrvandConnection::CheckStall);
    // Nothing of the stream may sit in a cache or come from one.
    FNetwork.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

TOrvandConnection::~TOrvandConnection()
{
    Stop();
}

bool TOrvandConnection::AddCaCertificates(const QString &pemFile)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemFile, QSsl::Pem);
    FExtraCa += certificates;
    return !certificates.isEmpty();
}

QString TOrvandConnection::DisplayUrl() const
{
    return FUrl.toDisplayString(QUrl::RemovePassword);
}

QString TOrvandConnection::HostText() const
{
    const int port = FUrl.port(FUrl.scheme() == QLatin1String("https") ? 443 : 80);
    const QString host = FUrl.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + FUrl.host() + QLatin1Char(']')
                                                                 : FUrl.host();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString TOrvandConnection::CredentialsRefused() const
{
    if (FUrl.userName().isEmpty() || TOrvandClient::MaySendPassword(FUrl))
        return {};
    return QStringLiteral("%1: a user name and password are sent only over https (or to this computer)")
        .arg(HostText());
}

QNetworkRequest TOrvandConnection::Request(const QString &path, const QUrlQuery &query) const
{
    // User info is stripped so that the password never appears in the request URL; it is sent only
    // in the Authorization header below.
    QUrl url = FUrl.adjusted(QUrl::RemoveUserInfo);
    url.setPath(url.path() + path);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The header is added only when the URL may carry a password. Otherwise the request goes out
    // without credentials, and Open() refuses to start the stream anyway.
    if (!FUrl.userName().isEmpty() && CredentialsRefused().isEmpty())
        request.setRawHeader("Authorization",
                             "Basic " + (FUrl.userName() + QLatin1Char(':') + FUrl.password()).toUtf8().toBase64());
    if (url.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!FExtraCa.isEmpty())
            tls.addCaCertificates(FExtraCa);
        request.setSslConfiguration(tls);
    }
    return request;
}

std::unique_ptr<TOrvandClient> TOrvandConnection::MakeClient(QObject *parent) const
{
    auto client = std::make_unique<TOrvandClient>(FUrl.adjusted(QUrl::RemoveUserInfo), parent);
    if (!FUrl.userName().isEmpty() && CredentialsRefused().isEmpty())
        client->SetHttpUser(FUrl.userName(), FUrl.password());
    client->SetCaCertificates(FExtraCa);
    return client;
}

// A change while no stream is under way is only stored. A change during a stream drops it and
// reopens at once, and FRetryMs is reset so a later failure starts from the first pause.
void TOrvandConnection::SetFrames(bool frames)
{
    if (frames == FFrames)
        return;
    FFrames = frames;
    if (FReply == nullptr)
        return; // the next try asks as set
    DropReply();
    FRetryMs = 0;
    Open();
}

void TOrvandConnection::DropReply()
{
    if (FReply == nullptr)
        return;
    QNetworkReply *reply = FReply;
    FReply = nullptr;
    // The reply is disconnected before the abort so that its finished signal does not reach
    // OnFinished, which would call Fail() and schedule a retry. deleteLater is used because this
    // may run inside one of the reply's own signals.
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

// Start does nothing unless the connection is stopped. While Down, the retry timer already owns
// the next try.
void TOrvandConnection::Start()
{
    if (FPhase != TPhase::Stopped)
        return;
    FRetryMs = 0;
    FProblem.clear();
    Open();
}

void TOrvandConnection::Stop()
{
    // The timers and the reply are cleared even when already stopped, but phaseChanged is emitted
    // only on the change into Stopped.
    FRetryTimer.stop();
    FWatchTimer.stop();
    DropReply();
    if (FPhase == TPhase::Stopped)
        return;
    FPhase = TPhase::Stopped;
    FProblem = QStringLiteral("orvand at %1: connection stopped").arg(HostText());
    emit phaseChanged(FPhase);
}

void TOrvandConnection::Open()
{
    if (const QString refused = CredentialsRefused(); !refused.isEmpty()) {
        // Not tried again: waiting does not make the URL safe.
        FProblem = refused;
        FPhase = TPhase::Stopped;
        emit phaseChanged(FPhase);
        return;
    }
    // The parser is rebuilt for each request so that no partial message from an earlier stream
    // carries over, and a changed MaxMessageBytes applies.
    FParser = TSseParser(FLimits.MaxMessageBytes);
    QUrlQuery query;
    if (FFrames)
        query.addQueryItem(QStringLiteral("frames"), QStringLiteral("1"));
    QNetworkRequest request = Request(QStringLiteral("/api/live"), query);
    request.setRawHeader("Accept", "text/event-stream");
    FReply = FNetwork.get(request);
    // Zero means an unbounded read buffer; OnData drains it with readAll, and the parser's message
    // limit is what bounds memory.
    FReply->setReadBufferSize(0);
    connect(FReply, &QNetworkReply::metaDataChanged, this, &TOrvandConnection::OnHead);
    connect(FReply, &QIODevice::readyRead, this, &TOrvandConnection::OnData);
    connect(FReply, &QNetworkReply::finished, this, &TOrvandConnection::OnFinished);
    FSinceOpen.start();
    FSinceData.start();
    FWatchTimer.start();
    // Asked anew for frames or none while live: the units stay shown until
    // the new snapshot replaces them (or the stream fails).
    if (FPhase == TPhase::Live)
        return;
    FPhase = TPhase::Connecting;
    emit phaseChanged(FPhase);
}

void TOrvandConnection::OnHead()
{
    if (FReply == nullptr)
        return;
    const int status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // metaDataChanged can fire before the status line has been parsed. A status of 0 waits for the
    // next signal.
    if (status == 0)
        return; // not yet
    const QByteArray type = FReply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (status != 200) {
        const QString reason = FReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        Fail(status == 401 ? QStringLiteral("refused the user name and password (401 Unauthorized)")
                           : QStringLiteral("answered %1 %2").arg(status).arg(reason));
    } else if (!type.startsWith("text/event-stream")) {
        Fail(QStringLiteral("answered with %1, not orvand's live stream")
                 .arg(type.isEmpty() ? QStringLiteral("no content type") : QString::fromLatin1(type.left(60))));
    }
}

void TOrvandConnection::OnData()
{
    if (FReply == nullptr)
        return;
    const QByteArray bytes = FReply->readAll();
    if (bytes.isEmpty())
        return;
    FBytes += bytes.size();
    // Any bytes at all, keep-alives included, restart the stall clock used by CheckStall.
    FSinceData.start();
    const std::vector<TSseParser::TMessage> messages = FParser.Feed(bytes);
    if (FParser.Failed()) {
        Fail(QStringLiteral("sent a message larger than %1 bytes").arg(FLimits.MaxMessageBytes));
        return;
    }
    for (const TSseParser::TMessage &message : messages) {
        Handle(message);
        // Fail() nulls FReply, so the rest of the batch is discarded once one message fails.
        if (FReply == nullptr)
            return; // failed on that message
    }
}

void TOrvandConnection::Handle(const TSseParser::TMessage &message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.Data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        Fail(QStringLiteral("sent a \"%1\" message that is not a JSON object").arg(QString::fromLatin1(message.Event.left(40))));
        return;
    }
    const QJsonObject object = document.object();
    if (message.Event == "snapshot") {
        const QJsonArray units = object.value(QLatin1String("units")).toArray();
        if (!object.value(QLatin1String("bus")).isObject() || !object.value(QLatin1String("units")).isArray()) {
            Fail(QStringLiteral("sent a snapshot without its bus and units"));
            return;
        }
        if (units.size() > FLimits.MaxUnits) {
            Fail(QStringLiteral("sent a snapshot of %1 units, more than a bus holds (%2)").arg(units.size()).arg(FLimits.MaxUnits));
            return;
        }
        // phaseChanged fires only on the move into Live. A later snapshot, such as the one after
        // SetFrames reopens the stream, only replaces the units.
        const bool first = FPhase != TPhase::Live;
        FPhase = TPhase::Live;
        FProblem.clear();
        FRetryMs = 0;
        emit snapshotReceived(object.value(QLatin1String("bus")).toObject(), units);
        if (first)
            emit phaseChanged(FPhase);
    } else if (FPhase != TPhase::Live) {
        Fail(QStringLiteral("sent \"%1\" before its snapshot").arg(QString::fromLatin1(message.Event.left(40))));
    } else if (message.Event == "unit") {
        emit unitReceived(object);
    } else if (message.Event == "bus") {
        emit busReceived(object);
    } else if (message.Event == "event") {
        emit eventReceived(object);
    } else if (message.Event == "frame") {
        // The frame's bytes arrive as hex text; "dir" equal to "tx" marks a frame orvand sent.
        const QByteArray bytes = QByteArray::fromHex(object.value(QLatin1String("hex")).toString().toLatin1());
        emit frameReceived(object.value(QLatin1String("dir")).toString() == QLatin1String("tx"),
                           QDateTime::fromString(object.value(QLatin1String("time")).toString(), Qt::ISODateWithMs),
                           bytes);
    }
    // Kinds of a later orvand are passed over.
}

void TOrvandConnection::OnFinished()
{
    if (FReply == nullptr)
        return;
    switch (FReply->error()) {
    // Even a clean end of the stream counts as a failure and is retried, because the live stream
    // is expected never to end.
    case QNetworkReply::NoError: Fail(QStringLiteral("closed the stream")); break;
    case QNetworkReply::SslHandshakeFailedError:
        Fail(QStringLiteral("has a certificate this computer does not trust (%1)").arg(FReply->errorString()));
        break;
    case QNetworkReply::ProtocolFailure:
        Fail(QStringLiteral("does not answer in HTTP (%1)").arg(FReply->errorString()));
        break;
    default: Fail(QStringLiteral("is unreachable (%1)").arg(FReply->errorString()));
    }
}

void TOrvandConnection::CheckStall()
{
    if (FReply == nullptr)
        return;
    // Until a snapshot arrives the snapshot deadline applies; after that only silence counts. With
    // StallMs at 25000 the message reads "25 s".
    if (FPhase == TPhase::Connecting && FSinceOpen.elapsed() > FLimits.SnapshotTimeoutMs)
        Fail(QStringLiteral("sent no snapshot within %1 s").arg(FLimits.SnapshotTimeoutMs / 1000));
    else if (FSinceData.elapsed() > FLimits.StallMs)
        Fail(QStringLiteral("has sent nothing for %1 s").arg(FLimits.StallMs / 1000));
}

void TOrvandConnection::Fail(const QString &why)
{
    DropReply();
    FWatchTimer.stop();
    FParser.Reset();
    FProblem = QStringLiteral("orvand at %1 %2").arg(HostText(), why);
    // The pause doubles from FirstRetryMs up to the cap. With the defaults this gives 500, 1000,
    // 2000 … 16000, then 30000 (32000 capped), until a snapshot resets FRetryMs to 0.
    FRetryMs = FRetryMs == 0 ? FLimits.FirstRetryMs : std::min(FRetryMs * 2, FLimits.MaxRetryMs);
    FPhase = TPhase::Down;
    FRetryTimer.start(FRetryMs);
    emit phaseChanged(FPhase);
}
