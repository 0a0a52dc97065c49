// The NUT server of orvand over STARTTLS, as Debian's own NSS-built clients
// use it: upsc and upscmd try TLS on every connection, upsmon demands it
// (FORCESSL) and checks the server's certificate against its NSS database
// (CERTVERIFY). The certificates come from a CA the test makes with
// openssl; socat in the middle keeps a copy of every byte on the wire.
#include "support/DaemonProcess.h"
#include "support/EventWait.h"
#include "support/LoopbackPort.h"
#include "support/PeerProcess.h"
#include "support/TestCertificates.h"
#include "support/UpsSimProcess.h"
#include "support/UpsmonLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const QString kUpsmon = QStringLiteral("/lib/nut/upsmon");

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString CurrentUser()
{
    const passwd *entry = ::getpwuid(::getuid());
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("root");
}

class NutTlsClients : public ::testing::Test
{
protected:
    UpsSimProcess Sim;
    DaemonProcess Daemon;
    TestCertificates Certificates;
    QTemporaryDir Scratch;

    void SetUp() override
    {
        ASSERT_TRUE(Certificates.MakeCa()) << Certificates.ErrorText().toStdString();
    }

    // orvand on unit 1 of the simulator with the certificate pair.
    void Start(const TestCertificates::TPair &pair, const QByteArray &users, const QStringList &simArguments = {})
    {
        ASSERT_FALSE(pair.Cert.isEmpty()) << Certificates.ErrorText().toStdString();
        ASSERT_TRUE(Sim.Start(QStringList{"--steady", "--units", "1"} + simArguments)) << Sim.ErrorText().toStdString();
        Daemon.WriteSettings(Sim.PortPath(), "CertFile=" + pair.Cert.toUtf8() + "\nKeyFile=" + pair.Key.toUtf8() + "\n");
        Daemon.WriteDevices({{1, QStringLiteral("UPS-01")}});
        Daemon.WriteUsers(users);
        ASSERT_TRUE(Daemon.Start()) << Daemon.Output().toStdString();
        ASSERT_NE(Daemon.NutPort(), 0) << Daemon.Output().toStdString();
        ASSERT_TRUE(Daemon.Output().contains(QStringLiteral("NUT server: TLS with certificate"))) << Daemon.Output().toStdString();
        QElapsedTimer spacing;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (spacing.isValid() && spacing.elapsed() < 200)
                    return false;
                spacing.start();
                return RunProgram(QStringLiteral("upsc"), {Daemon.Ups(1), QStringLiteral("ups.status")})
                    .Out.trimmed().split(QLatin1Char(' '))
                    .contains(QStringLiteral("OL"));
            },
            30000))
            << Daemon.Output().toStdString();
    }

    // socat between a client and the server for one connection, writing
    // what the client sent and what it received to two files.
    struct TRelay {
        PeerProcess Socat;
        quint16 Port = 0;
        QString ClientBytes;
        QString ServerBytes;
    };

    bool StartRelay(TRelay &relay, const QString &name)
    {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        relay.Port = FreeLoopbackPort();
        relay.ClientBytes = Scratch.filePath(name + QStringLiteral(".sent"));
        relay.ServerBytes = Scratch.filePath(name + QStringLiteral(".received"));
        return !socat.isEmpty()
               && relay.Socat.Start(socat, {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("-r"),
                                            relay.ClientBytes, QStringLiteral("-R"), relay.ServerBytes,
                                            QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(relay.Port),
                                            QStringLiteral("TCP:127.0.0.1:%1").arg(Daemon.NutPort())})
               && !relay.Socat.AwaitOutput(QRegularExpression(QStringLiteral("listening on"))).isEmpty();
    }

    // upsmon in the foreground with its own configuration directory.
    struct TUpsmon {
        UpsmonLock Turn; // before the process, so it is let go after it ends
        QProcess Process;
        QByteArray Output;
        QString ShutdownFlag;

        bool Says(const char *text, int timeoutMs = 60000)
        {
            return WaitUntil([&] {
                Output += Process.readAll();
                return Output.contains(text) || Process.state() == QProcess::NotRunning;
            }, timeoutMs) && Output.contains(text);
        }
    };

    // upsmon watches ups1 at the port given (the server's own by default).
    void StartUpsmon(TUpsmon &upsmon, const QString &nssDatabase, quint16 port = 0)
    {
        ASSERT_TRUE(QFileInfo::exists(kUpsmon)) << "scripts/deps.sh installs nut-client";
        const QString dir = Scratch.path();
        upsmon.ShutdownFlag = Scratch.filePath(QStringLiteral("shutdown-ran"));
        const QString script = Scratch.filePath(QStringLiteral("shutdown.sh"));
        QFile scriptFile(script);
        ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
        scriptFile.write("#!/bin/sh\ntouch '" + upsmon.ShutdownFlag.toUtf8() + "'\n");
        scriptFile.close();
        scriptFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QByteArray config = "RUN_AS_USER " + CurrentUser().toUtf8() + "\n"
                            "MONITOR ups1@127.0.0.1:" + QByteArray::number(port != 0 ? port : Daemon.NutPort()) + " 1 remote long-secret-2 secondary\n"
                            "CERTPATH " + nssDatabase.toUtf8() + "\nCERTVERIFY 1\nFORCESSL 1\n"
                            "MINSUPPLIES 1\nSHUTDOWNCMD \"" + script.toUtf8() + "\"\n"
                            "POLLFREQ 1\nPOLLFREQALERT 1\nHOSTSYNC 2\nDEADTIME 15\nFINALDELAY 0\n"
                            "POWERDOWNFLAG " + Scratch.filePath(QStringLiteral("killpower")).toUtf8() + "\n";
        for (const char *type : {"ONLINE", "ONBATT", "LOWBATT", "FSD", "COMMOK", "COMMBAD", "SHUTDOWN", "REPLBATT",
                                 "NOCOMM", "NOPARENT"})
            config += QByteArray("NOTIFYFLAG ") + type + " SYSLOG\n";
        QFile configFile(Scratch.filePath(QStringLiteral("upsmon.conf")));
        ASSERT_TRUE(configFile.open(QIODevice::WriteOnly));
        configFile.write(config);
        configFile.close();
        configFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"NUT_CONFPATH", "NUT_STATEPATH", "NUT_PIDPATH", "NUT_ALTPIDPATH"})
            environment.insert(QLatin1String(name), dir);
        upsmon.Process.setProcessEnvironment(environment);
        upsmon.Process.setProcessChannelMode(QProcess::MergedChannels);
        // Another upsmon on this machine (a test of another build) holds the
        // PID file for a while: try again until it is gone.
        for (int attempt = 0; attempt < 60; ++attempt) {
            upsmon.Output.clear();
            DiesWithTest(upsmon.Process);
            upsmon.Process.start(kUpsmon, {QStringLiteral("-D"), QStringLiteral("-p")});
            ASSERT_TRUE(upsmon.Process.waitForStarted(5000));
            if (upsmon.Says("Saving PID", 10000))
                return;
            ASSERT_TRUE(upsmon.Output.contains("previous upsmon instance")) << upsmon.Output.constData();
            upsmon.Process.waitForFinished(5000);
            QElapsedTimer pause;
            pause.start();
            WaitUntil([&] { return pause.elapsed() >= 1000; }, 2000);
        }
        FAIL() << "another upsmon kept running: " << upsmon.Output.constData();
    }

    static void Stop(TUpsmon &upsmon)
    {
        upsmon.Process.kill();
        upsmon.Process.waitForFinished(5000);
    }

    static constexpr const char *kUsers = "[admin]\n  password = s3cret-admin\n  instcmds = test.battery.start\n"
                                          "[remote]\n  password = long-secret-2\n  upsmon secondary\n";
};

TEST_F(NutTlsClients, UpscSwitchesToTlsSoNothingItReadsCrossesTheWireInClear)
{
    Start(Certificates.MakeServer(QStringLiteral("server")), kUsers, {"--verbose"});

    TRelay relay;
    ASSERT_TRUE(StartRelay(relay, QStringLiteral("upsc"))) << relay.Socat.ErrorText().toStdString();
    const ClientRun read = RunProgram(QStringLiteral("upsc"), {QStringLiteral("ups1@127.0.0.1:%1").arg(relay.Port)});
    EXPECT_EQ(read.ExitCode, 0) << read.Err.toStdString();
    EXPECT_TRUE(read.Out.contains(QStringLiteral("device.description: UPS-01"))) << read.Out.toStdString();

    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(relay.ServerBytes).size() > 0; }));
    const QByteArray sent = ReadAll(relay.ClientBytes);
    const QByteArray received = ReadAll(relay.ServerBytes);
    // The connection began in clear with STARTTLS and its answer ...
    EXPECT_TRUE(sent.startsWith("STARTTLS\n")) << sent.left(64).toHex().constData();
    ASSERT_TRUE(received.startsWith("OK STARTTLS\n")) << received.left(64).toHex().constData();
    // ... and nothing after it can be read off the wire.
    for (const char *text : {"LIST", "GET", "ups1"})
        EXPECT_FALSE(sent.mid(qstrlen("STARTTLS\n")).contains(text)) << text;
    for (const char *text : {"UPS-01", "ups.status", "BEGIN LIST"})
        EXPECT_FALSE(received.mid(qstrlen("OK STARTTLS\n")).contains(text)) << text;

    // NUT 2.8.0's upscmd asks for no STARTTLS; a server with a certificate
    // still serves it in clear (RequireTls refuses it from other hosts).
    const ClientRun command = RunProgram(
        QStringLiteral("upscmd"), {QStringLiteral("-u"), QStringLiteral("admin"), QStringLiteral("-p"),
                                   QStringLiteral("s3cret-admin"), Daemon.Ups(1), QStringLiteral("test.battery.start"),
                                   QStringLiteral("30")});
    EXPECT_EQ(command.ExitCode, 0) << command.Err.toStdString();
    // Register 20003 written with 30 seconds: the command went through.
    EXPECT_TRUE(WaitUntil([&] { return Sim.ErrorOutput().contains("RX 01 06 4E 22 00 1E"); }, 20000));
}

TEST_F(NutTlsClients, UpsmonSecondaryDemandingAVerifiedCertificateFollowsTheUnitToShutdown)
{
    const QString nss = Certificates.MakeNssDatabase();
    ASSERT_FALSE(nss.isEmpty()) << Certificates.ErrorText().toStdString() << " (scripts/deps.sh installs libnss3-tools)";
    // A battery a quarter full that drains a hundred times faster than
    // real; it reaches its 10 minute pre-alarm within seconds.
    Start(Certificates.MakeServer(QStringLiteral("server")), kUsers,
          {"--commands", "--speed", "100", "--set", "1:capacity=25,40022=10"});

    // Its one connection passes socat, which keeps what crossed the wire.
    TRelay relay;
    ASSERT_TRUE(StartRelay(relay, QStringLiteral("upsmon"))) << relay.Socat.ErrorText().toStdString();
    TUpsmon upsmon;
    StartUpsmon(upsmon, nss, relay.Port);
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("remote@127.0.0.1 logged in to ups1")))
        << Daemon.Output().toStdString() << (upsmon.Output += upsmon.Process.readAll()).constData();
    EXPECT_FALSE(upsmon.Output.contains("on battery"));

    ASSERT_TRUE(Sim.Command(QStringLiteral("1:mains=0"))) << Sim.ErrorText().toStdString();
    EXPECT_TRUE(upsmon.Says("on battery")) << upsmon.Output.constData();
    EXPECT_TRUE(upsmon.Says("battery is low")) << upsmon.Output.constData();
    // A secondary shuts its host down itself once its unit is critical.
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(upsmon.ShutdownFlag); }, 30000)) << upsmon.Output.constData();
    EXPECT_LT(upsmon.Output.indexOf("on battery"), upsmon.Output.indexOf("battery is low"));
    Stop(upsmon);
    EXPECT_FALSE(Daemon.Output().contains(QStringLiteral("long-secret-2")));

    const QByteArray sent = ReadAll(relay.ClientBytes);
    const QByteArray received = ReadAll(relay.ServerBytes);
    EXPECT_TRUE(sent.startsWith("STARTTLS\n")) << sent.left(64).toHex().constData();
    EXPECT_TRUE(received.startsWith("OK STARTTLS\n"));
    EXPECT_GT(sent.size(), 1000) << "the polls went through the relay";
    for (const char *text : {"long-secret-2", "USERNAME", "PASSWORD", "LOGIN", "remote"})
        EXPECT_FALSE(sent.contains(text)) << text;
    EXPECT_FALSE(received.contains("ups.status")) << "the status crossed in clear";
}

TEST_F(NutTlsClients, UpsmonRefusesAServerWhoseCertificateItsCaDidNotSign)
{
    const QString nss = Certificates.MakeNssDatabase();
    ASSERT_FALSE(nss.isEmpty()) << Certificates.ErrorText().toStdString();
    Start(Certificates.MakeSelfSigned(QStringLiteral("stranger")), kUsers);

    TUpsmon upsmon;
    StartUpsmon(upsmon, nss);
    // It gives up on the connection at the certificate, before any
    // password, and tries again later.
    EXPECT_TRUE(upsmon.Says("Certificate")) << upsmon.Output.constData();
    EXPECT_TRUE(Daemon.WaitForOutput(QStringLiteral("TLS handshake with 127.0.0.1 failed")))
        << Daemon.Output().toStdString() << upsmon.Output.constData();
    Stop(upsmon);
    EXPECT_FALSE(Daemon.Output().contains(QStringLiteral("logged in"))) << Daemon.Output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(upsmon.ShutdownFlag));
}

} // namespace
