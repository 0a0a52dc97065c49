#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// What a console sends with a command or a parameter write: a user of
// orvand's NUT users file and the operator password of the control windows.
struct TOrvandLogin {
    QString User;
    QString Password;
    QString OperatorPassword;
};

// The outcome of one request to orvand. Error is orvand's error word
// ("ACCESS-DENIED", "TLS-REQUIRED", ...) or, when orvand gave none, one of
// ours: "NOT-SENT" (refused here), "NETWORK" (no answer), "BAD-REPLY".
struct TOrvandReply {
    bool Ok = false;
    int Status = 0; // HTTP status; 0 when none came
    QString Error;
    QString Message;
    QJsonObject Body;
};

// A console's requests to one orvand at a base URL ("http://host:9613" or
// "https://..."): commands, parameter writes and the logs by time range.
// Every call returns at once and calls `done` on this object's thread when
// the request has ended. A password is never sent in clear to another
// host: over http:// only to a loopback address.
class TOrvandClient : public QObject
{
    Q_OBJECT

public:
    using TDone = std::function<void(const TOrvandReply &)>;

    explicit TOrvandClient(const QUrl &base, QObject *parent = nullptr);

    const QUrl &Base() const { return FBase; }
    // Certificates to trust beside the system's (a site's own CA).
    void SetCaCertificates(const QList<QSslCertificate> &certificates) { FCaCertificates = certificates; }
    // Basic credentials of the [Http] Users file, when orvand asks for them.
    void SetHttpUser(const QString &name, const QString &password);
    // A transfer that stalls this long is given up.
    void SetTransferTimeoutMs(int ms) { FTimeoutMs = ms; }
    // A JSON answer larger than this is given up as not orvand's: the
    // whole event log is a few MiB. (The data log goes to a file, not to
    // memory, and has no such bound.)
    void SetMaxReplyBytes(qint64 bytes) { FMaxReplyBytes = bytes; }

    // Whether a password may go to this URL.
    static bool MaySendPassword(const QUrl &url);

    void SendCommand(int address, const QString &command, const std::optional<QString> &value,
                     const TOrvandLogin &login, TDone done);
    void WriteParameter(int address, const QString &name, const QString &value, const TOrvandLogin &login, TDone done);
    // The writable parameters of the unit with their values, choices and bounds.
    void ReadParameters(int address, TDone done);
    // What became of a command or write by the ticket its reply gave:
    // Body["outcome"] is PENDING, SUCCESS or FAILED.
    void ReadOutcome(qint64 ticket, TDone done);

    // The events of [from, to) (ISO 8601 local date-times, empty for open
    // ends), oldest first, in Body["events"].
    void ReadEvents(const QString &from, const QString &to, TDone done);
    // The data log records of [from, to) (of one unit, or of all for 0)
    // written to `path` as they arrive, in the month file format, so the
    // data log viewer opens the file as it opens its own; Body["records"]
    // says how many. The file is replaced; on failure it is removed.
    void ReadDataLog(const QString &from, const QString &to, int address, const QString &path, TDone done);

    // Ends every request under way without calling its `done`; a data log
    // file being written keeps what it held before.
    void CancelTransfers();

private:
    QUrl Url(const QString &path, const QList<std::pair<QString, QString>> &query = {}) const;
    QNetworkRequest Request(const QUrl &url) const;
    // Keeps a request under way for CancelTransfers.
    void Track(QObject *transfer);
    // Calls done with the outcome once the reply is in.
    void Deliver(QNetworkReply *reply, TDone done);
    void Post(const QString &path, QJsonObject body, const TOrvandLogin &login, TDone done);
    static TOrvandReply Finish(QNetworkReply *reply, const QByteArray &body);

    QUrl FBase;
    QNetworkAccessManager *FNetwork;
    QList<QSslCertificate> FCaCertificates;
    QByteArray FAuthorization;
    int FTimeoutMs = 30000;
    qint64 FMaxReplyBytes = 64LL << 20;
    QList<QPointer<QObject>> FTransfers; // replies and downloads under way
};
