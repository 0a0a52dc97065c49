// The certificate of a TLS server: what it takes, what it refuses while it
// keeps the last good one, and its reports before and after it ends.
#include "service/TTlsCertificate.h"

#include "support/TestCertificates.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh CA and a server pair named good. Logged is declared before Tls, so it
// exists before Tls can log any line through the lambda, and the tests read its first or last
// line.
class TlsCertificateFiles : public ::testing::Test
{
protected:
    TestCertificates Certificates;
    QStringList Logged;
    TTlsCertificate Tls{QStringLiteral("NUT server"), [this](const QString &line) { Logged << line; }};
    TestCertificates::TPair Good;

    void SetUp() override
    {
        // An assertion in SetUp ends the test when no CA can be made, before any case runs.
        ASSERT_TRUE(Certificates.MakeCa()) << Certificates.ErrorText().toStdString();
        Good = Certificates.MakeServer(QStringLiteral("good"));
        ASSERT_FALSE(Good.Cert.isEmpty()) << Certificates.ErrorText().toStdString();
    }

    // Writes the bytes into the certificates directory with owner-only permissions, the same ones
    // that draw no private-key report in AKeyOthersCanReadIsReported, and returns the path.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        QFile file(Certificates.Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return file.fileName();
    }
};

TEST_F(TlsCertificateFiles, ABadPairIsLoggedAndTheLastGoodOneStays)
{
    // A certificate with no key is refused by Configure and logged under the section name passed
    // in; nothing is loaded yet, so TLS is not available.
    EXPECT_FALSE(Tls.Configure(Good.Cert, {}, QStringLiteral("NutServer")));
    EXPECT_TRUE(Logged.last().startsWith(QStringLiteral("[NutServer] needs both CertFile and KeyFile"))) << Logged.last().toStdString();
    EXPECT_FALSE(Tls.Available());

    ASSERT_TRUE(Tls.Load(Good.Cert, Good.Key)) << Logged.join('\n').toStdString();
    EXPECT_TRUE(Logged.last().contains(QStringLiteral("TLS with certificate"))) << Logged.last().toStdString();
    // Only a day past this expiry is used as the time for the expired case, which loads the other
    // pair made the same way.
    const QDateTime expiry = Tls.Expiry();
    ASSERT_TRUE(expiry.isValid());

    const TestCertificates::TPair other = Certificates.MakeServer(QStringLiteral("other"));
    const QString garbage = Write(QStringLiteral("garbage.pem"), "-----BEGIN CERTIFICATE-----\nnot base64\n");
    const struct {
        const char *What;
        QString Cert;
        QString Key;
        QDateTime Now;
        const char *Says;
    } cases[] = {
        {"missing certificate", Certificates.Path(QStringLiteral("none.pem")), Good.Key, QDateTime::currentDateTimeUtc(), "cannot be read"},
        {"missing key", Good.Cert, Certificates.Path(QStringLiteral("none.key")), QDateTime::currentDateTimeUtc(), "cannot be read"},
        {"not a certificate", garbage, Good.Key, QDateTime::currentDateTimeUtc(), "holds no PEM certificate"},
        {"not a key", Good.Cert, Good.Cert, QDateTime::currentDateTimeUtc(), "holds no PEM private key"},
        {"another's key", Good.Cert, other.Key, QDateTime::currentDateTimeUtc(), "does not belong to the certificate"},
        {"expired", other.Cert, other.Key, expiry.addDays(1), "expired on"},
    };
    // Every refusal logs exactly one line that names the cause and ends by keeping the old
    // certificate; the good pair stays loaded and in use.
    for (const auto &c : cases) {
        Logged.clear();
        EXPECT_FALSE(Tls.Load(c.Cert, c.Key, c.Now)) << c.What;
        ASSERT_EQ(Logged.size(), 1) << c.What << ": " << Logged.join('\n').toStdString();
        EXPECT_TRUE(Logged.first().contains(QLatin1String(c.Says))) << c.What << ": " << Logged.first().toStdString();
        EXPECT_TRUE(Logged.first().endsWith(QStringLiteral("it keeps the certificate it had"))) << c.What;
        EXPECT_TRUE(Tls.Available()) << c.What;
        EXPECT_EQ(Tls.CertFile(), Good.Cert) << c.What;
    }

    // A renewal is taken and said to be one.
    Logged.clear();
    // Without a time argument the other pair loads at the current time and is reported as a
    // renewal, since a certificate was already loaded.
    EXPECT_TRUE(Tls.Load(other.Cert, other.Key));
    EXPECT_TRUE(Logged.first().contains(QStringLiteral("renewed certificate"))) << Logged.first().toStdString();
    // The server configuration now carries the new certificate and allows TLS 1.2 or later.
    EXPECT_EQ(Tls.ServerConfiguration().localCertificate(), QSslCertificate::fromPath(other.Cert).first());
    EXPECT_EQ(Tls.ServerConfiguration().protocol(), QSsl::TlsV1_2OrLater);

    // Empty certificate and key paths turn TLS off.
    Tls.Configure({}, {}, QStringLiteral("NutServer"));
    EXPECT_FALSE(Tls.Available());
}

// CheckExpiry logs at most one line per day: 20 days ahead nothing, 10 days ahead a warning, a
// minute later on the same day nothing, the next day the countdown "in 9 days", a minute past
// expiry "expired on", and a minute after that nothing.
TEST_F(TlsCertificateFiles, AnEndingCertificateIsReportedOnceADay)
{
    ASSERT_TRUE(Tls.Load(Good.Cert, Good.Key));
    const QDateTime expiry = Tls.Expiry();
    const struct {
        QDateTime Now;
        const char *Says; // nullptr: nothing
    } checks[] = {
        {expiry.addDays(-20), nullptr},
        {expiry.addDays(-10), "expires on"},
        {expiry.addDays(-10).addSecs(60), nullptr}, // the same day
        {expiry.addDays(-9), "in 9 days"},
        {expiry.addSecs(60), "expired on"},
        {expiry.addSecs(120), nullptr},
    };
    for (const auto &check : checks) {
        Logged.clear();
        Tls.CheckExpiry(check.Now);
        if (check.Says == nullptr) {
            EXPECT_TRUE(Logged.isEmpty()) << check.Now.toString().toStdString() << Logged.join('\n').toStdString();
        } else {
            ASSERT_EQ(Logged.size(), 1) << check.Now.toString().toStdString();
            EXPECT_TRUE(Logged.first().contains(QLatin1String(check.Says))) << Logged.first().toStdString();
        }
    }
}

TEST_F(TlsCertificateFiles, AKeyOthersCanReadIsReported)
{
    // Readable by group and others, the key draws exactly one report, yet Load still succeeds;
    // once it is made owner-only again, loading reports nothing about the private key.
    QFile::setPermissions(Good.Key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(Tls.Load(Good.Cert, Good.Key));
    EXPECT_EQ(Logged.filter(QStringLiteral("holds a private key but every user of this system can read it")).size(), 1)
        << Logged.join('\n').toStdString();
    Logged.clear();
    QFile::setPermissions(Good.Key, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(Tls.Load(Good.Cert, Good.Key));
    EXPECT_TRUE(Logged.filter(QStringLiteral("private key")).isEmpty());
}

} // namespace
