/*
 * Checks a PEM certificate and private key pair and only then swaps it in as the pair a TLS server
 * uses. Load reads both files, parses the chain with Qt, finds the key's algorithm by trial,
 * confirms with OpenSSL that key and certificate match, and rejects an expired certificate; each
 * refusal is logged with what stays in effect. Configure chooses between Load and Clear from which
 * file names are set. ServerConfiguration builds the Qt TLS setup from the stored chain and key,
 * and CheckExpiry warns about the end date, using FExpiryReported to stay quiet for the rest of a
 * UTC day.
 */
#include "service/TTlsCertificate.h"

#include "service/FilePrivacy.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <utility>

namespace {

std::optional<QByteArray> ReadFile(const QString &path, QString *problem)
{
    // On failure the caller's problem text gets the path and Qt's error text and nothing is
    // returned; an empty file still returns a value, and the parsing steps then refuse it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

// Qt reads a key only when told its kind; a PEM key file says it inside.
QSslKey ReadKey(const QByteArray &pem)
{
    // Each algorithm is tried in turn and the first that parses wins, so an RSA key is found at
    // once and a DH key only after three failed attempts; a key matching none yields a null key.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa, QSsl::Dh}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return {};
}

// Whether the private key is the one whose public half the certificate
// carries. Qt would only find out at the first handshake, and then fail
// every client.
bool KeyFitsCertificate(const QByteArray &certPem, const QByteArray &keyPem)
{
    // Each buffer is wrapped in a read-only memory BIO that is freed on scope exit; the QByteArray
    // must outlive it, which holds because both live for the whole call.
    const auto bioOf = [](const QByteArray &bytes) {
        return std::unique_ptr<BIO, decltype(&BIO_free)>(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())),
                                                         &BIO_free);
    };
    const auto certBio = bioOf(certPem);
    const auto keyBio = bioOf(keyPem);
    if (!certBio || !keyBio)
        return false;
    // Only the first certificate in the PEM text is read, the server's own, since any
    // intermediates follow it.
    const std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr),
                                                           &X509_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    // A certificate or key that fails to parse, or any result other than 1, counts as a mismatch.
    return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

QString DayText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm 'UTC'"));
}

} // namespace

TTlsCertificate::TTlsCertificate(QString role, TServiceLog log) : FRole(std::move(role)), FLog(std::move(log))
{
}

bool TTlsCertificate::Load(const QString &certFile, const QString &keyFile, const QDateTime &now)
{
    // Decided before anything changes, so the log says whether a previous pair stays in force.
    const QString keeping = Available() ? QStringLiteral("; it keeps the certificate it had")
                                        : QStringLiteral("; it offers no TLS");
    const auto refuse = [&](const QString &problem) {
        Log(QStringLiteral("%1: %2%3").arg(FRole, problem, keeping));
        return false;
    };
    QString problem;
    const std::optional<QByteArray> certPem = ReadFile(certFile, &problem);
    if (!certPem)
        return refuse(problem);
    const std::optional<QByteArray> keyPem = ReadFile(keyFile, &problem);
    if (!keyPem)
        return refuse(problem);
    const QList<QSslCertificate> chain = QSslCertificate::fromData(*certPem, QSsl::Pem);
    // Later certificates in the file travel along as the chain; only the first is checked for
    // dates and key.
    if (chain.isEmpty() || chain.first().isNull())
        return refuse(QStringLiteral("%1 holds no PEM certificate").arg(certFile));
    const QSslKey key = ReadKey(*keyPem);
    if (key.isNull())
        return refuse(QStringLiteral("%1 holds no PEM private key (or one protected by a passphrase)").arg(keyFile));
    if (!KeyFitsCertificate(*certPem, *keyPem))
        return refuse(QStringLiteral("the key in %1 does not belong to the certificate in %2").arg(keyFile, certFile));
    const QDateTime expiry = chain.first().expiryDate();
    if (expiry <= now)
        return refuse(QStringLiteral("the certificate in %1 expired on %2").arg(certFile, DayText(expiry)));
    // A certificate that is not yet valid is only warned about and is still taken.
    if (chain.first().effectiveDate() > now)
        Log(QStringLiteral("%1: the certificate in %2 is valid only from %3; clients refuse it until then")
                .arg(FRole, certFile, DayText(chain.first().effectiveDate())));

    if (const QString warning = ReadableByOthersWarning(keyFile, QStringLiteral("a private key")); !warning.isEmpty())
        Log(warning);

    // The new leaf is compared with the old one, so reloading the same files logs "TLS with"
    // rather than "renewed".
    const bool renewed = Available() && FChain.first() != chain.first();
    FCertFile = certFile;
    FChain = chain;
    FKey = key;
    // Clearing the reported day lets the CheckExpiry call below warn at once about the new
    // certificate, even if the old one was reported today.
    FExpiryReported = {};
    Log(QStringLiteral("%1: %2 certificate %3 for %4, valid until %5")
            .arg(FRole, renewed ? QStringLiteral("renewed") : QStringLiteral("TLS with"), certFile,
                 chain.first().subjectDisplayName(), DayText(expiry)));
    CheckExpiry(now);
    return true;
}

void TTlsCertificate::Clear()
{
    FCertFile.clear();
    FChain.clear();
    FKey = QSslKey();
    FExpiryReported = {};
}

bool TTlsCertificate::Configure(const QString &certFile, const QString &keyFile, const QString &section)
{
    if (certFile.isEmpty() && keyFile.isEmpty()) {
        Clear();
        return false;
    }
    if (certFile.isEmpty() || keyFile.isEmpty()) {
        Log(QStringLiteral("[%1] needs both CertFile and KeyFile for TLS; it names only %2, so TLS is off")
                .arg(section, certFile.isEmpty() ? QStringLiteral("KeyFile") : QStringLiteral("CertFile")));
        Clear();
        return false;
    }
    // Load's time defaults to the current UTC time.
    return Load(certFile, keyFile);
}

QDateTime TTlsCertificate::Expiry() const
{
    return Available() ? FChain.first().expiryDate() : QDateTime();
}

QSslConfiguration TTlsCertificate::ServerConfiguration() const
{
    if (!Available())
        return {};
    // Starting from the default configuration keeps Qt's other defaults; only the protocol,
    // identity, peer checking and the options below are set here.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // TLS 1.2 and 1.3 only; older clients fail the handshake.
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setLocalCertificateChain(FChain);
    configuration.setPrivateKey(FKey);
    // Clients are not asked for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    // No renegotiation beyond what OpenSSL 3 already refuses (a client's
    // request): the legacy, unsafe kind is off as well.
    configuration.setSslOption(QSsl::SslOptionDisableLegacyRenegotiation, true);
    configuration.setSslOption(QSsl::SslOptionDisableCompression, true);
    return configuration;
}

void TTlsCertificate::CheckExpiry(const QDateTime &now)
{
    // After a report has gone out on a UTC day, later calls that day return at once; while neither
    // threshold is reached nothing is recorded, so every call checks again.
    if (!Available() || FExpiryReported == now.toUTC().date())
        return;
    const QDateTime expiry = Expiry();
    if (expiry <= now) {
        FExpiryReported = now.toUTC().date();
        Log(QStringLiteral("%1: the certificate in %2 expired on %3; clients refuse it; renew it and reload")
                .arg(FRole, FCertFile, DayText(expiry)));
    } else if (now.secsTo(expiry) <= qint64(kWarnDays) * 86400) {
        // Example with kWarnDays 14: the window is 1,209,600 seconds; an expiry 907,200 seconds
        // away (10.5 days) falls inside and is logged as "in 10 days", because the day count is
        // truncated.
        FExpiryReported = now.toUTC().date();
        Log(QStringLiteral("%1: the certificate in %2 expires on %3, in %4 days; renew it and reload")
                .arg(FRole, FCertFile, DayText(expiry))
                .arg(now.secsTo(expiry) / 86400));
    }
}

void TTlsCertificate::Log(const QString &line) const
{
    // Without a log function, reports are dropped silently.
    if (FLog)
        FLog(line);
}
