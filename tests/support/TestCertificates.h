#pragma once

#include <QString>
#include <QTemporaryDir>

// A certificate authority of the test's own, made with the openssl program
// in a scratch directory, and server certificates it signs for 127.0.0.1
// and localhost. Every key is P-256, quick to make.
class TestCertificates
{
public:
    struct TPair {
        QString Cert;
        QString Key;
    };

    // Makes the CA; false, with ErrorText() saying why, when openssl fails.
    bool MakeCa(const QString &commonName = QStringLiteral("Orvan Test CA"));
    QString CaFile() const { return FDir.filePath(QStringLiteral("ca.pem")); }

    // A server certificate signed by the CA, valid for the given days;
    // name tells the files apart.
    TPair MakeServer(const QString &name, int days = 30, const QString &commonName = QStringLiteral("localhost"));
    // A certificate that signs itself: no CA vouches for it.
    TPair MakeSelfSigned(const QString &name);

    // An NSS database (as upsmon's CERTPATH) that trusts the CA; empty on
    // failure.
    QString MakeNssDatabase();

    QString Path(const QString &name) const { return FDir.filePath(name); }
    QString ErrorText() const { return FError; }

private:
    bool Run(const QString &program, const QStringList &arguments, const QByteArray &input = {});

    QTemporaryDir FDir;
    QString FError;
};
