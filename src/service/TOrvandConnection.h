#pragma once

#include "service/TSseParser.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

class QNetworkReply;
class TOrvandClient;

// The console's connection to one orvand, that is to one bus: the base URL
// (http:// or https://), its credentials and TLS set-up live here and
// nowhere else, and every request a console makes to that orvand is made
// by Request(). It follows the live stream GET /api/live and hands on
// what it reads as checked JSON; it never writes to the bus.
//
// The stream is held to bounds: a reply that is not an event stream (a
// web page, an error), a message that is not JSON or is larger than
// MaxMessageBytes, a snapshot of more units than a bus holds, no snapshot
// within SnapshotTimeoutMs, or silence for longer than StallMs (orvand
// says something at least every 10 s) each end the connection with a
// sentence for the status bar. It is then tried again by itself after a
// pause that doubles from FirstRetryMs up to MaxRetryMs, and starts again
// from the first pause once a snapshot came.
class TOrvandConnection : public QObject
{
    Q_OBJECT

public:
    struct TLimits {
        qsizetype MaxMessageBytes = 8 << 20;
        int MaxUnits = 252;
        int SnapshotTimeoutMs = 15000;
        int StallMs = 25000;
        int FirstRetryMs = 500;
        int MaxRetryMs = 30000;
    };

    enum class TPhase {
        Stopped,
        Connecting, // asked, no snapshot yet
        Live,       // a snapshot came and the stream runs
        Down,       // lost or refused; waiting to try again
    };

    // The checked URL of an orvand: http or https with a host, no query or
    // fragment; a path is taken as where orvand's pages are (behind a
    // reverse proxy). Empty, with `error` set, for anything else.
    static QUrl ParseUrl(const QString &text, QString *error);
    // A comma-separated list of them; empty with `error` set when any is bad
    // or none is given.
    static QList<QUrl> ParseUrlList(const QString &text, QString *error);

    explicit TOrvandConnection(const QUrl &url, QObject *parent = nullptr);
    ~TOrvandConnection() override;

    void SetLimits(const TLimits &limits) { FLimits = limits; }
    // Certificates (PEM) to trust for https besides the system's, e.g. a
    // site's own CA; false when the file holds none.
    bool AddCaCertificates(const QString &pemFile);

    // The URL without its password: for the status bar and logs.
    QString DisplayUrl() const;
    // "host:port", the short name of this orvand.
    QString HostText() const;
    // A request for a path of this orvand (e.g. "/api/events"), with the
    // credentials of the URL and the TLS set-up. Credentials go only over
    // https or to the local host: CredentialsRefused() then says why not.
    QNetworkRequest Request(const QString &path, const QUrlQuery &query = {}) const;
    QString CredentialsRefused() const;
    // A client for this orvand's other requests (the logs by range, commands)
    // with the same credentials and TLS set-up as the stream.
    std::unique_ptr<TOrvandClient> MakeClient(QObject *parent = nullptr) const;
    QNetworkAccessManager &Network() { return FNetwork; }

    // Whether the stream brings the frames orvand sends and receives (for a
    // Trace window); a change while running asks for the stream anew.
    void SetFrames(bool frames);
    bool Frames() const { return FFrames; }

    void Start();
    // Ends the stream and any try to come; phaseChanged says so.
    void Stop();

    TPhase Phase() const { return FPhase; }
    // Why it is not live, as said in the status bar; empty while live.
    QString Problem() const { return FProblem; }
    // Pause before the next try, ms.
    int RetryDelayMs() const { return FRetryMs; }
    // Stream bytes taken since the start, for the benchmark.
    qint64 BytesReceived() const { return FBytes; }

signals:
    void snapshotReceived(const QJsonObject &bus, const QJsonArray &units);
    void unitReceived(const QJsonObject &unit);
    void busReceived(const QJsonObject &bus);
    void eventReceived(const QJsonObject &event);
    // A frame orvand sent (sent) or a block it received, with its time (UTC).
    void frameReceived(bool sent, const QDateTime &time, const QByteArray &bytes);
    // Live, down (with why) or connecting again.
    void phaseChanged(TOrvandConnection::TPhase phase);

private:
    void Open();
    // Ends the request of the stream, if any, without a word from it.
    void DropReply();
    void OnHead();
    void OnData();
    void OnFinished();
    void Handle(const TSseParser::TMessage &message);
    void Fail(const QString &why);
    void CheckStall();

    QUrl FUrl; // with credentials
    TLimits FLimits;
    QNetworkAccessManager FNetwork;
    QList<QSslCertificate> FExtraCa;
    QPointer<QNetworkReply> FReply;
    TSseParser FParser{FLimits.MaxMessageBytes};
    TPhase FPhase = TPhase::Stopped;
    QString FProblem;
    int FRetryMs = 0;
    QTimer FRetryTimer;
    QTimer FWatchTimer;
    QElapsedTimer FSinceData;
    QElapsedTimer FSinceOpen;
    qint64 FBytes = 0;
    bool FFrames = false;
};
