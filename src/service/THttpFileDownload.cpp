/*
 * Fetches one HTTP or HTTPS GET into a QSaveFile with a small HTTP/1.1 client of its own. The
 * constructor builds the request and sends it once the socket is connected (or encrypted). Read
 * gathers socket bytes into FIn and runs Step, a phase machine over the header, a plain body, or
 * chunk size, data and end and the trailer, which moves FAt forward. Take writes a 200 body to the
 * file and keeps some of any other body. Finish and Fail end the transfer once, report through
 * FFinished and delete the object. A single-shot stall timer, restarted on each read, fails the
 * transfer when no data comes for stallMs.
 */
#include "service/THttpFileDownload.h"

#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

THttpFileDownload::THttpFileDownload(const QUrl &url, const QByteArray &authorization,
                                     const QList<QSslCertificate> &caCertificates, int stallMs, QSaveFile &file,
                                     TFinished finished, QObject *parent)
    : QObject(parent), FFile(file), FFinished(std::move(finished))
{
    const bool tls = url.scheme() == QLatin1String("https");
    FSocket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    // The path and query are sent fully encoded, as the request line needs them.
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
    connect(FSocket, &QTcpSocket::readyRead, this, &THttpFileDownload::Read);
    // Bytes still buffered are read before judging, so a reply that ended with the close still
    // finishes.
    connect(FSocket, &QTcpSocket::disconnected, this, [this] {
        Read();
        if (!FDone)
            Fail(QStringLiteral("the connection ended before the reply"));
    });
    // A remote close is left to the disconnected handler, which reads what is left first.
    connect(FSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            Fail(FSocket->errorString());
    });
    // A URL without a port uses 443 for https and 80 otherwise.
    const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
    if (tls) {
        auto *ssl = static_cast<QSslSocket *>(FSocket);
        if (!caCertificates.isEmpty()) {
            QSslConfiguration configuration = ssl->sslConfiguration();
            configuration.addCaCertificates(caCertificates);
            ssl->setSslConfiguration(configuration);
        }
        // The request is captured by value and written only after the handshake, so nothing goes
        // out in clear.
        connect(ssl, &QSslSocket::encrypted, this, [this, request] { FSocket->write(request); });
        ssl->connectToHostEncrypted(url.host(), port);
    } else {
        connect(FSocket, &QTcpSocket::connected, this, [this, request] { FSocket->write(request); });
        FSocket->connectToHost(url.host(), port);
    }
    FStall.start();
}

void THttpFileDownload::Read()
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

bool THttpFileDownload::Step()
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
        // The code is the second word of the status line: "HTTP/1.1 200 OK" gives 200. A line with
        // no number gives 0, which fails below.
        FStatus = status.value(1).toInt();
        bool chunked = false;
        // -1 means no Content-Length: the body is then taken as it comes.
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
        // Chunked encoding wins over a Content-Length in the same header.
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
        // A chunk extension after ';' is dropped and the size read as hex: "1a;x=y" gives 26.
        if (const qsizetype extension = size.indexOf(';'); extension >= 0)
            size.truncate(extension);
        FRemaining = size.trimmed().toLongLong(&ok, 16);
        FAt = end + 2;
        if (!ok || FRemaining < 0)
            return Fail(QStringLiteral("a broken chunk"));
        // A zero-size chunk ends the data, and the trailer follows.
        FPhase = FRemaining == 0 ? TPhase::Trailer : TPhase::ChunkData;
        return true;
    }
    case TPhase::ChunkData:
    case TPhase::Body: {
        if (available == 0)
            return false;
        // With a known length, no more than what remains is taken; with none, everything available
        // is.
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
    // The CRLF after a chunk's data is skipped without being checked.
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
        // An empty line ends the trailer and the transfer.
        const bool last = end == FAt;
        FAt = end + 2;
        return last ? Finish() : true;
    }
    }
    return false;
}

void THttpFileDownload::Take(const char *data, qsizetype size)
{
    // A body with any status other than 200 is never written to the file; up to 64 KiB is kept for
    // the caller.
    if (FStatus != 200) {
        if (FErrorBody.size() < 65536)
            FErrorBody.append(data, std::min<qsizetype>(size, 65536 - FErrorBody.size()));
        return;
    }
    // After the first failed write, later data is no longer written but is still counted in
    // FBytes.
    if (FFailedWrite.isEmpty() && FFile.write(data, size) != size)
        FFailedWrite = FFile.errorString();
    FBytes += size;
}

// The socket's signals are cut before abort so they cannot run Read or Fail again. Returning false
// stops the Step loop, and deleteLater lets the current call finish before the object goes.
bool THttpFileDownload::Finish()
{
    FDone = true;
    FStall.stop();
    FSocket->disconnect(this);
    FSocket->abort();
    FFinished(FStatus, FErrorBody, FFailedWrite, FBytes);
    deleteLater();
    return false;
}

// FDone makes this run once. Status 0 marks a failure, and the reason takes the place of the write
// error.
bool THttpFileDownload::Fail(const QString &why)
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
