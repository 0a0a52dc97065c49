/*
 * Answers the HTTP side's requests on the engine's thread. handleRequest checks the guard's state,
 * upgrades and Basic authentication, hands GET /api/live to the live feed and passes everything
 * else to Answer, which picks a route and builds a whole body. Route bodies are reused from
 * per-route caches for FBodyMaxAgeMs. Send writes every reply with the same fixed headers. Listen
 * makes one THttpListener per address, all sharing this server's guard and certificate.
 */
#include "service/THttpServer.h"

#include "log/TEventLog.h"
#include "service/DeviceJson.h"
#include "service/MetricsText.h"
#include "service/ProcessDescription.h"
#include "service/StatusPageAssets.h"
#include "service/THttpListener.h"
#include "service/TLiveFeed.h"
#include "service/TMetricsWriter.h"
#include "service/TTlsCertificate.h"

#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QUrlQuery>

#include <stdexcept>

namespace {

using TStatus = QHttpServerResponder::StatusCode;

const QByteArray kJson = QByteArrayLiteral("application/json");
const QByteArray kPlainText = QByteArrayLiteral("text/plain; charset=utf-8");
// The page loads nothing but its own assets and talks only to this server.
const QByteArray kPagePolicy = QByteArrayLiteral(
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");

// Sent with each 401 so the client asks for a name and password; the charset tells it to encode
// them as UTF-8.
const QByteArray kChallenge = QByteArrayLiteral("Basic realm=\"Orvan 2000\", charset=\"UTF-8\"");

// Case-insensitive linear search over all headers: the first of that name wins, and an absent
// header gives an empty array, which callers take as not sent.
QByteArray HeaderValue(const QHttpServerRequest &request, const char *name)
{
    for (const auto &[key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool WantsClose(const QHttpServerRequest &request)
{
    return HeaderValue(request, "connection").toLower().contains("close");
}

} // namespace

THttpServer::THttpServer(THttpData data, TServiceLog log, QObject *parent)
    : QAbstractHttpServer(parent), FData(std::move(data)), FLog(std::move(log))
{
    FLive = std::make_unique<TLiveFeed>(FData, FGuard, FLog);
    // The figures are read from FLive through this, so they are valid only while the server lives.
    FData.LiveFigures = [this] { return THttpLiveFigures{FLive->ClientCount(), FLive->DroppedTotal()}; };
}

THttpServer::~THttpServer()
{
    FGuard.CloseAll();
}

void THttpServer::NoteEvent(const TEventRec &rec)
{
    FLive->Event(rec);
}

void THttpServer::NoteFrame(bool sent, const QByteArray &bytes)
{
    FLive->Frame(sent, bytes);
}

bool THttpServer::Listen(const QList<TListenAddress> &addresses, QStringList *problems)
{
    bool any = false;
    for (const TListenAddress &address : addresses) {
        // Every listener admits through the same guard, so its bounds hold across all addresses
        // together.
        auto *listener = new THttpListener(FGuard, FTls, FLog, this);
        if (!listener->listen(address.Address, address.Port)) {
            if (problems != nullptr)
                problems->append(QStringLiteral("HTTP server cannot listen on %1: %2%3")
                                     .arg(address.Text(), listener->errorString(), PortInUseNote(address.Port)));
            // A failed address is reported and skipped; the rest are still tried, so one busy port
            // does not stop the others.
            delete listener;
            continue;
        }
        bind(listener);
        any = true;
        // Read back from the listener, so a configured port 0 is logged as the port the system
        // actually chose.
        const TListenAddress bound{listener->serverAddress(), listener->serverPort()};
        Log(QStringLiteral("HTTP server listening on %1%2%3")
                .arg(bound.Text(), FTls != nullptr && FTls->Available() ? QStringLiteral(" (HTTPS)") : QString(),
                     bound.Address.isLoopback()
                                       ? QString()
                                       : QStringLiteral(" (not a loopback address: other hosts can reach it)")));
    }
    return any;
}

QList<TListenAddress> THttpServer::Bound() const
{
    QList<TListenAddress> out;
    for (const QTcpServer *server : servers())
        out << TListenAddress{server->serverAddress(), server->serverPort()};
    return out;
}

bool THttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A client the guard turned away gets nothing more.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return true;
    // Upgrades are offered here and then to missingHandler, which answers
    // "404 Not Found" before the connection is closed: one reply, not two.
    if (!HeaderValue(request, "upgrade").isEmpty())
        return false;
    // Counted as answered only after the state and upgrade checks, since those two return without
    // a reply from here.
    FGuard.NoteAnswered(socket);
    // With no users file FUsers is empty and every request passes; with one, the check runs before
    // any route, /api/live included.
    if (FUsers && !FUsers->Allows(HeaderValue(request, "authorization"))) {
        Send(request, socket, TextReply(TStatus::Unauthorized, "Unauthorized"), kChallenge);
        return true;
    }
    if (request.method() == QHttpServerRequest::Method::Get && request.url().path() == QLatin1String("/api/live")) {
        const bool frames = request.query().queryItemValue(QStringLiteral("frames")) == QLatin1String("1");
        // On success the feed owns the connection's output from here, writing its own head and
        // messages, so nothing goes through Send.
        if (!FLive->Add(socket, frames))
            Send(request, socket, TextReply(TStatus::ServiceUnavailable, "Too many live clients"));
        return true;
    }
    Send(request, socket, Answer(request));
    return true;
}

void THttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Send(request, socket, TextReply(TStatus::NotFound, "Not Found"));
}

THttpServer::TReply THttpServer::Answer(const QHttpServerRequest &request)
{
    // Only GET reaches a route; any other method, even on a known path, is answered 404.
    if (request.method() != QHttpServerRequest::Method::Get)
        return TextReply(TStatus::NotFound, "Not Found");
    const QString path = request.url().path();
    // A builder that throws becomes a logged 500 for that request; the asset lookup stays outside
    // the try.
    try {
        if (path == QLatin1String("/metrics"))
            return {TStatus::Ok, TMetricsWriter::kContentType, Cached(FMetrics, 0, [this] { return MetricsText(FData); })};
        if (path == QLatin1String("/api/devices"))
            return {TStatus::Ok, kJson, Cached(FDevices, 0, [this] { return DevicesJson(FData); })};
        if (path == QLatin1String("/api/events"))
            return EventsReply(request.query());
    } catch (const std::exception &error) {
        Log(QStringLiteral("HTTP server: %1 failed: %2").arg(path, QString::fromLocal8Bit(error.what())));
        return TextReply(TStatus::InternalServerError, "Internal Server Error");
    }
    if (const std::optional<TPageAsset> asset = StatusPageAsset(path))
        return {TStatus::Ok, asset->ContentType, asset->Body};
    return TextReply(TStatus::NotFound, "Not Found");
}

THttpServer::TReply THttpServer::EventsReply(const QUrlQuery &query)
{
    // No limit means 50. A present but bad one, such as limit=0, limit=abc or limit=1001, is a 400
    // rather than clamped.
    int limit = kDefaultEventLimit;
    if (query.hasQueryItem(QStringLiteral("limit"))) {
        bool ok = false;
        limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1 || limit > kMaxEventLimit)
            return TextReply(TStatus::BadRequest, "limit must be a number from 1 to 1000");
    }
    // The limit is the cache key, so limit=10 right after limit=50 rebuilds the body and replaces
    // the kept one.
    return {TStatus::Ok, kJson, Cached(FEvents, limit, [this, limit] {
                return EventsJson(FData.EventLog.ReadAllEvents(), FData.DeviceList, limit);
            })};
}

QByteArray THttpServer::Cached(TCachedBody &cache, int key, const std::function<QByteArray()> &build) const
{
    // Reused only if a body was made before, for the same key, and is younger than FBodyMaxAgeMs.
    // With 1000, a body built at t=0 is reused until t=999 and rebuilt at t=1000. An age of 0 or
    // less rebuilds every time.
    if (cache.Made.isValid() && cache.Key == key && cache.Made.elapsed() < FBodyMaxAgeMs)
        return cache.Body;
    // Built before the key and timer are set, so a build that throws leaves the old key and time
    // as they were.
    cache.Body = build();
    cache.Key = key;
    cache.Made.start();
    return cache.Body;
}

THttpServer::TReply THttpServer::TextReply(QHttpServerResponder::StatusCode status, const char *text)
{
    return {status, kPlainText, QByteArray(text) + '\n'};
}

void THttpServer::Send(const QHttpServerRequest &request, QTcpSocket *socket, const TReply &reply,
                       const QByteArray &challenge)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(reply.Status);
    responder.writeHeader("Content-Type", reply.ContentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.Body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    if (!challenge.isEmpty())
        responder.writeHeader("WWW-Authenticate", challenge);
    // The page policy goes only on HTML replies; JSON, metrics and plain text get none.
    if (reply.ContentType.startsWith("text/html"))
        responder.writeHeader("Content-Security-Policy", kPagePolicy);
    // Decided per request: without "Connection: close" the connection stays open for the client's
    // next request.
    const bool close = WantsClose(request);
    if (close)
        responder.writeHeader("Connection", "close");
    responder.writeBody(reply.Body);
    // Closed after writeBody, so the queued reply is written out before the socket closes.
    if (close)
        socket->disconnectFromHost();
}

void THttpServer::Log(const QString &line) const
{
    if (FLog)
        FLog(line);
}
