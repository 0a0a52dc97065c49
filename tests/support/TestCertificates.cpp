/*
 * Makes test certificates and keys with the openssl and certutil programs inside a QTemporaryDir.
 * Every step goes through Run, which starts a program in that directory and, on failure, puts its
 * output in FError. MakeCa must come first: MakeServer signs with ca.pem and ca.key by their
 * relative names, and MakeNssDatabase imports CaFile(). A failure comes back as false, an empty
 * TPair or an empty string.
 */
#include "support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// These options are shared by every key request: a new EC key on the P-256 curve, written without
// encryption (-nodes).
const QStringList kEcKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

} // namespace

bool TestCertificates::Run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    // stderr is merged into stdout, so readAll() below also holds the program's error messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Relative names such as ca.pem and ca.key resolve inside the scratch directory.
    process.setWorkingDirectory(FDir.path());
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        FError = program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    process.write(input);
    // Closing stdin gives the program end of file, so a program that reads input does not wait for
    // more.
    process.closeWriteChannel();
    // A crash, a non-zero exit or a run longer than 30 s all fail, with the command line and its
    // output in FError.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        FError = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool TestCertificates::MakeCa(const QString &commonName)
{
    // The CA is self-signed for 30 days, marked as a CA, and may sign certificates and CRLs.
    return Run(QStringLiteral("openssl"),
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                               QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("30"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
                               QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                               QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

TestCertificates::TPair TestCertificates::MakeServer(const QString &name, int days, const QString &commonName)
{
    const TPair pair{Path(name + QStringLiteral(".pem")), Path(name + QStringLiteral(".key"))};
    QFile extensions(Path(name + QStringLiteral(".ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return {};
    extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    const QString request = name + QStringLiteral(".csr");
    // There are two steps. req makes the key and a signing request, then x509 -req signs that
    // request with the CA for the given number of days. -CAcreateserial creates the serial file
    // the first time.
    if (!Run(QStringLiteral("openssl"), QStringList{QStringLiteral("req")} + kEcKey +
                                            QStringList{QStringLiteral("-keyout"), pair.Key, QStringLiteral("-out"),
                                                        request, QStringLiteral("-subj"),
                                                        QStringLiteral("/CN=") + commonName}) ||
        !Run(QStringLiteral("openssl"),
             {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
              QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
              QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), pair.Cert, QStringLiteral("-days"),
              QString::number(days), QStringLiteral("-extfile"), extensions.fileName()}))
        return {};
    // The key is left readable and writable by its owner only.
    QFile::setPermissions(pair.Key, QFile::ReadOwner | QFile::WriteOwner);
    return pair;
}

TestCertificates::TPair TestCertificates::MakeSelfSigned(const QString &name)
{
    const TPair pair{Path(name + QStringLiteral(".pem")), Path(name + QStringLiteral(".key"))};
    if (!Run(QStringLiteral("openssl"),
             QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey +
                 QStringList{QStringLiteral("-keyout"), pair.Key, QStringLiteral("-out"), pair.Cert,
                             QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                             QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")}))
        return {};
    QFile::setPermissions(pair.Key, QFile::ReadOwner | QFile::WriteOwner);
    return pair;
}

QString TestCertificates::MakeNssDatabase()
{
    const QString database = Path(QStringLiteral("nss"));
    QDir().mkpath(database);
    // -N creates an empty database with no password. -A then adds the CA, read as ASCII (-a), with
    // trust "C,,", which makes it a trusted issuer of server certificates.
    if (!Run(QStringLiteral("certutil"), {QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + database,
                                          QStringLiteral("--empty-password")}) ||
        !Run(QStringLiteral("certutil"),
             {QStringLiteral("-A"), QStringLiteral("-d"), QStringLiteral("sql:") + database, QStringLiteral("-n"),
              QStringLiteral("Orvan Test CA"), QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-a"),
              QStringLiteral("-i"), CaFile()}))
        return {};
    return database;
}
