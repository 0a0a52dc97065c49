// orvand's HTTP side over HTTPS with users from a file htpasswd -B wrote,
// as the field's tools read it: curl, a Prometheus server with basic_auth
// and tls_config, headless Chromium. Then a renewed certificate taken on
// reload, and a broken one refused while the last good one stays. The
// certificates come from a CA the test makes with openssl.
#include "service/TOrvandClient.h"
#include "app/TMonitorState.h"
#include "service/TConsoleSource.h"
#include "support/DaemonProcess.h"
#include "support/EventWait.h"
#include "support/LoopbackPort.h"
#include "support/TestCertificates.h"
#include "support/UpsSimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>

#include <gtest/gtest.h>

namespace {

constexpr const char *kUser = "prometheus";
constexpr const char *kPassword = "scrape secret";

class HttpsClients : public ::testing::Test
{
protected:
    UpsSimProcess Sim;
    DaemonProcess Daemon;
    TestCertificates Certificates;
    TestCertificates::TPair Pair;
    QTemporaryDir Scratch;
    quint16 Port = 0;

    void SetUp() override
    {
        ASSERT_TRUE(Certificates.MakeCa()) << Certificates.ErrorText().toStdString();
        Pair = Certificates.MakeServer(QStringLiteral("server"));
        ASSERT_FALSE(Pair.Cert.isEmpty()) << Certificates.ErrorText().toStdString();
        const ClientRun htpasswd = RunProgram(
            QStringLiteral("htpasswd"), {QStringLiteral("-B"), QStringLiteral("-C"), QStringLiteral("5"),
                                         QStringLiteral("-c"), QStringLiteral("-b"), Daemon.FilePath(QStringLiteral("web.users")),
                                         QLatin1String(kUser), QLatin1String(kPassword)});
        ASSERT_EQ(htpasswd.ExitCode, 0) << htpasswd.Err.toStdString() << " (scripts/deps.sh installs apache2-utils)";
        QFile::setPermissions(Daemon.FilePath(QStringLiteral("web.users")), QFile::ReadOwner | QFile::WriteOwner);

        ASSERT_TRUE(Sim.Start({"--steady", "--units", "1"})) << Sim.ErrorText().toStdString();
        Port = FreeLoopbackPort();
        const QByteArray files = "CertFile=" + Pair.Cert.toUtf8() + "\nKeyFile=" + Pair.Key.toUtf8() + "\n";
        Daemon.WriteSettings(Sim.PortPath(), files + "[Http]\nEnabled=1\nListen=127.0.0.1:" + QByteArray::number(Port) +
                                                 "\nUsers=web.users\n" + files);
        Daemon.WriteDevices({{1, QStringLiteral("UPS-01")}});
        ASSERT_TRUE(Daemon.Start()) << Daemon.Output().toStdString();
        ASSERT_TRUE(Daemon.Output().contains(QStringLiteral("HTTP server listening on 127.0.0.1:%1 (HTTPS)").arg(Port)))
            << Daemon.Output().toStdString();
    }

    QString Url(const QString &path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(Port).arg(path); }

    // curl with the test CA; -i puts the status line and headers first.
    ClientRun Curl(const QStringList &arguments)
    {
        return RunProgram(QStringLiteral("curl"),
                          QStringList{QStringLiteral("-s"), QStringLiteral("-i"), QStringLiteral("--cacert"),
                                      Certificates.CaFile()} + arguments);
    }

    // A reload starts the HTTP server anew; true once it listens for the
    // given time since the program started.
    bool ListeningFor(int time)
    {
        return WaitUntil([&] { return Daemon.Output().count(QStringLiteral("HTTP server listening on")) >= time; }, 20000);
    }

    // The certificate a new connection is shown, checked against the CA.
    QSslCertificate ServedCertificate()
    {
        QSslSocket socket;
        QSslConfiguration configuration = socket.sslConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromPath(Certificates.CaFile()));
        socket.setSslConfiguration(configuration);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), Port, QStringLiteral("localhost"));
        WaitUntil([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }, 10000);
        return socket.isEncrypted() ? socket.peerCertificate() : QSslCertificate();
    }
};

TEST_F(HttpsClients, CurlAndPrometheusReadTheMetricsOnlyWithAUserOverTls)
{
    const struct {
        const char *What;
        QStringList Arguments;
        const char *Status;
    } cases[] = {
        {"no user", {Url(QStringLiteral("/metrics"))}, "HTTP/1.1 401"},
        {"wrong password", {QStringLiteral("-u"), QStringLiteral("prometheus:scrape"), Url(QStringLiteral("/metrics"))}, "HTTP/1.1 401"},
        {"unknown user", {QStringLiteral("-u"), QStringLiteral("grafana:scrape secret"), Url(QStringLiteral("/api/devices"))}, "HTTP/1.1 401"},
        {"the page without a user", {Url(QStringLiteral("/"))}, "HTTP/1.1 401"},
        {"the user", {QStringLiteral("-u"), QStringLiteral("prometheus:scrape secret"), Url(QStringLiteral("/metrics"))}, "HTTP/1.1 200"},
        {"the user, devices", {QStringLiteral("-u"), QStringLiteral("prometheus:scrape secret"), Url(QStringLiteral("/api/devices"))}, "HTTP/1.1 200"},
    };
    for (const auto &c : cases) {
        const ClientRun run = Curl(c.Arguments);
        EXPECT_EQ(run.ExitCode, 0) << c.What << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Out.startsWith(QLatin1String(c.Status))) << c.What << ": " << run.Out.left(200).toStdString();
        if (QByteArray(c.Status).endsWith("401")) {
            EXPECT_TRUE(run.Out.contains(QStringLiteral("WWW-Authenticate: Basic realm=\"Orvan 2000\"")))
                << c.What << ": " << run.Out.left(400).toStdString();
        }
    }
    // Nothing is served in clear on the address.
    const ClientRun plain = RunProgram(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-m"), QStringLiteral("5"),
                                                                QStringLiteral("http://127.0.0.1:%1/metrics").arg(Port)});
    EXPECT_NE(plain.ExitCode, 0);
    EXPECT_FALSE(plain.Out.contains(QStringLiteral("orvan_"))) << plain.Out.toStdString();

    const QString prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
    ASSERT_FALSE(prometheus.isEmpty()) << "scripts/deps.sh installs prometheus";
    QFile password(Scratch.filePath(QStringLiteral("password")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write(kPassword);
    password.close();
    QFile config(Scratch.filePath(QStringLiteral("prometheus.yml")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                 "scrape_configs:\n  - job_name: orvan\n    scheme: https\n"
                 "    basic_auth:\n      username: prometheus\n      password_file: " + password.fileName().toUtf8() + "\n"
                 "    tls_config:\n      ca_file: " + Certificates.CaFile().toUtf8() + "\n      server_name: localhost\n"
                 "    static_configs:\n      - targets: ['127.0.0.1:" + QByteArray::number(Port) + "']\n");
    config.close();
    const quint16 apiPort = FreeLoopbackPort();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    DiesWithTest(server);
    server.start(prometheus, {"--config.file=" + config.fileName(), "--storage.tsdb.path=" + Scratch.filePath("data"),
                              "--web.listen-address=127.0.0.1:" + QString::number(apiPort), "--log.level=warn"});
    ASSERT_TRUE(server.waitForStarted(10000));
    const auto query = [&](const char *promql) {
        const ClientRun run = RunProgram(
            QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--get"), QStringLiteral("--data-urlencode"),
                                     QStringLiteral("query=") + QLatin1String(promql),
                                     QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(apiPort)});
        return QJsonDocument::fromJson(run.Out.toUtf8()).object().value("data").toObject().value("result").toArray();
    };
    QJsonArray voltage;
    const bool scraped = WaitUntil([&] {
        voltage = query(R"(orvan_input_voltage_volts{job="orvan",address="1",phase="A"})");
        return !voltage.isEmpty() || server.state() == QProcess::NotRunning;
    }, 90000);
    const QJsonArray up = query(R"(up{job="orvan"})");
    server.terminate();
    server.waitForFinished(10000);
    ASSERT_TRUE(scraped && !voltage.isEmpty()) << server.readAll().constData();
    EXPECT_NEAR(voltage[0].toObject().value("value").toArray()[1].toString().toDouble(), 220.0, 1.0);
    ASSERT_FALSE(up.isEmpty());
    EXPECT_EQ(up[0].toObject().value("value").toArray()[1].toString(), "1");
}

TEST_F(HttpsClients, OnlyTls12And13AreSpokenAndNoRenegotiation)
{
    // openssl s_client reads "R" on its own line as "renegotiate now".
    const struct {
        const char *Version;
        QByteArray Input;
        const char *Says;
    } cases[] = {
        {"-tls1_1", {}, "alert protocol version"},
        {"-tls1_2", "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 401"},
        {"-tls1_3", "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 401"},
        {"-tls1_2", "R\n", "no renegotiation"},
    };
    for (const auto &c : cases) {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        DiesWithTest(client);
        client.start(QStringLiteral("openssl"), {QStringLiteral("s_client"), QStringLiteral("-connect"),
                                                 QStringLiteral("127.0.0.1:%1").arg(Port), QLatin1String(c.Version),
                                                 QStringLiteral("-CAfile"), Certificates.CaFile()});
        ASSERT_TRUE(client.waitForStarted(10000));
        QByteArray output;
        WaitUntil([&] {
            output += client.readAll();
            return output.contains("Verify return code") || client.state() == QProcess::NotRunning;
        }, 10000);
        client.write(c.Input);
        WaitUntil([&] {
            output += client.readAll();
            return output.contains(c.Says) || client.state() == QProcess::NotRunning;
        }, 10000);
        client.kill();
        client.waitForFinished(5000);
        output += client.readAll();
        EXPECT_TRUE(output.contains(c.Says)) << c.Version << ' ' << c.Input.constData() << ": " << output.constData();
    }
}

TEST_F(HttpsClients, ChromiumShowsTheStatusPageOverHttpsWithAUser)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "scripts/deps.sh installs chromium";
    // The page shows what the unit last sent: wait until it has sent it.
    const QString user = QLatin1String(kUser) + QLatin1Char(':') + QLatin1String(kPassword);
    const QRegularExpression unitRead(QStringLiteral(R"(orvan_input_voltage_volts\{address="1",[^}]*phase="A"\} 220)"));
    ASSERT_TRUE(WaitUntilSpaced([&] { return unitRead.match(Curl({QStringLiteral("-u"), user, Url(QStringLiteral("/metrics"))}).Out).hasMatch(); },
                                200, 60000));
    QTemporaryDir profile;
    QUrl url(Url(QStringLiteral("/?lang=en")));
    url.setUserName(QLatin1String(kUser));
    url.setPassword(QLatin1String(kPassword));
    // The test CA is no CA of the system's; the certificate's check is the
    // other clients' part.
    const ClientRun run = RunProgram(
        chromium,
        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--ignore-certificate-errors", "--user-data-dir=" + profile.path(), "--virtual-time-budget=8000",
         "--dump-dom", url.toString()},
        120000);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("id=\"device-1\""))) << run.Out.left(2000).toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("UPS-01")));
    // The page's own request for the devices went through with the user.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("data-field=\"input-voltage-a\">220"))) << run.Out.toStdString();
}

TEST_F(HttpsClients, AReloadTakesARenewedCertificateAndKeepsTheLastGoodOneOverABrokenOne)
{
    const QSslCertificate first = ServedCertificate();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, QSslCertificate::fromPath(Pair.Cert).value(0));

    // Renewed in place, as certbot or an operator would.
    const TestCertificates::TPair renewed = Certificates.MakeServer(QStringLiteral("renewed"));
    ASSERT_FALSE(renewed.Cert.isEmpty());
    ASSERT_TRUE(QFile::remove(Pair.Cert) && QFile::copy(renewed.Cert, Pair.Cert));
    ASSERT_TRUE(QFile::remove(Pair.Key) && QFile::copy(renewed.Key, Pair.Key));
    QFile::setPermissions(Pair.Key, QFile::ReadOwner | QFile::WriteOwner);
    const ClientRun reload = RunProgram(QStringLiteral(ORVAN_DAEMON_PATH),
                                        {QStringLiteral("--dir"), Daemon.DirPath(), QStringLiteral("--reload")});
    EXPECT_EQ(reload.ExitCode, 0) << reload.Err.toStdString();
    QTemporaryDir idle;
    EXPECT_EQ(RunProgram(QStringLiteral(ORVAN_DAEMON_PATH), {QStringLiteral("--dir"), idle.path(), QStringLiteral("--reload")})
                  .ExitCode,
              1)
        << "nobody runs there";
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("HTTP server: renewed certificate"))) << Daemon.Output().toStdString();
    EXPECT_TRUE(Daemon.WaitForOutput(QStringLiteral("NUT server: renewed certificate"))) << Daemon.Output().toStdString();
    ASSERT_TRUE(ListeningFor(2));
    const QSslCertificate second = ServedCertificate();
    EXPECT_EQ(second, QSslCertificate::fromPath(renewed.Cert).value(0));
    EXPECT_NE(second, first);

    // A renewal gone wrong: the key of another certificate.
    const TestCertificates::TPair stray = Certificates.MakeServer(QStringLiteral("stray"));
    ASSERT_TRUE(QFile::remove(Pair.Key) && QFile::copy(stray.Key, Pair.Key));
    QFile::setPermissions(Pair.Key, QFile::ReadOwner | QFile::WriteOwner);
    Daemon.Signal(SIGHUP);
    EXPECT_TRUE(Daemon.WaitForOutput(QStringLiteral("HTTP server: the key in %1 does not belong to the certificate in %2; "
                                                    "it keeps the certificate it had").arg(Pair.Key, Pair.Cert)))
        << Daemon.Output().toStdString();
    ASSERT_TRUE(ListeningFor(3));
    EXPECT_EQ(ServedCertificate(), second);
    EXPECT_EQ(Curl({QStringLiteral("-u"), QStringLiteral("prometheus:scrape secret"), Url(QStringLiteral("/metrics"))})
                  .Out.left(12),
              QStringLiteral("HTTP/1.1 200"));
}

} // namespace

// A console on TLS: the certificate is checked on every request (the data
// log's own reading too), the [Http] user is asked first, and a command
// then goes through with a user of upsd.users.
TEST_F(HttpsClients, AConsoleSendsACommandAndReadsTheLogsOverTls)
{
    Daemon.WriteUsers("[admin]\n  password = \"s3cret\"\n  instcmds = ALL\n");
    Daemon.Signal(SIGHUP);
    ASSERT_TRUE(ListeningFor(2)) << Daemon.Output().toStdString();
    ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("UPS-01 (address 1): Online"))) << Daemon.Output().toStdString();
    QTemporaryDir console;
    const QString copy = console.filePath(QStringLiteral("DataLog2026_01.dat"));
    const auto run = [](const std::function<void(TOrvandClient::TDone)> &request) {
        std::optional<TOrvandReply> reply;
        request([&reply](const TOrvandReply &r) { reply = r; });
        EXPECT_TRUE(WaitUntil([&] { return reply.has_value(); }, 20000));
        return reply.value_or(TOrvandReply{});
    };

    TOrvandClient untrusting{QUrl(Url(QString()))};
    const TOrvandReply unverified = run([&](auto done) { untrusting.ReadDataLog({}, {}, 0, copy, std::move(done)); });
    EXPECT_EQ(unverified.Error, QStringLiteral("NETWORK")) << "a certificate of no CA it knows";
    EXPECT_FALSE(QFile::exists(copy));

    TOrvandClient client{QUrl(Url(QString()))};
    client.SetCaCertificates(QSslCertificate::fromPath(Certificates.CaFile()));
    EXPECT_EQ(run([&](auto done) { client.ReadEvents({}, {}, std::move(done)); }).Status, 401);
    EXPECT_EQ(run([&](auto done) { client.ReadDataLog({}, {}, 0, copy, std::move(done)); }).Status, 401);
    client.SetHttpUser(QLatin1String(kUser), QLatin1String(kPassword));

    const TOrvandReply events = run([&](auto done) { client.ReadEvents({}, {}, std::move(done)); });
    ASSERT_TRUE(events.Ok) << events.Error.toStdString() << " " << events.Message.toStdString();
    EXPECT_EQ(events.Body.value("events").toArray().first().toObject().value("text").toObject().value("en"),
              QStringLiteral("Monitor software is open"));
    const TOrvandReply datalog = run([&](auto done) { client.ReadDataLog({}, {}, 0, copy, std::move(done)); });
    EXPECT_TRUE(datalog.Ok) << datalog.Error.toStdString() << " " << datalog.Message.toStdString();
    EXPECT_TRUE(QFile::exists(copy));

    const TOrvandReply command = run([&](auto done) {
        client.SendCommand(1, QStringLiteral("test.battery.start"), QStringLiteral("30"),
                           {QStringLiteral("admin"), QStringLiteral("s3cret"), QStringLiteral("LQW4817")}, std::move(done));
    });
    EXPECT_EQ(command.Status, 202) << command.Error.toStdString() << " " << command.Message.toStdString();
}

// The monitor as a console of this orvand: the live stream over TLS with a
// user of the file; a wrong password or a server whose CA is not trusted is
// said in the status text and nothing is shown as live.
TEST_F(HttpsClients, AConsoleFollowsTheLiveStreamOnlyWithAUserOverTrustedTls)
{
    const struct {
        const char *What;
        QString Url;
        bool TrustCa;
        const char *Said; // empty: live
    } cases[] = {
        {"the user", QStringLiteral("https://prometheus:scrape%20secret@127.0.0.1:%1").arg(Port), true, ""},
        {"a wrong password", QStringLiteral("https://prometheus:scrape@127.0.0.1:%1").arg(Port), true, "401 Unauthorized"},
        {"no user", QStringLiteral("https://127.0.0.1:%1").arg(Port), true, "401 Unauthorized"},
        {"a CA not trusted", QStringLiteral("https://prometheus:scrape%20secret@127.0.0.1:%1").arg(Port), false,
         "has a certificate this computer does not trust"},
    };
    for (const auto &c : cases) {
        TMonitorState state;
        TConsoleSource console(state, {QUrl(c.Url)});
        if (c.TrustCa) {
            ASSERT_TRUE(console.TrustCaFile(Certificates.CaFile()));
        }
        console.Start();
        if (*c.Said == 0) {
            ASSERT_TRUE(WaitUntil([&] { return console.AnyLive() && state.DeviceList.Count() == 1; }, 20000))
                << c.What << ": " << console.StatusText().toStdString();
            EXPECT_EQ(state.DeviceList.At(1)->NameText(), QStringLiteral("UPS-01"));
            EXPECT_FALSE(console.StatusText().contains(QLatin1String("secret"))) << c.What;
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return console.Connection(0).Phase() == TOrvandConnection::TPhase::Down; }, 20000))
            << c.What;
        EXPECT_TRUE(console.StatusText().contains(QLatin1String(c.Said))) << c.What << ": " << console.StatusText().toStdString();
        EXPECT_FALSE(console.StatusText().contains(QLatin1String("secret"))) << c.What;
        EXPECT_FALSE(console.AnyLive()) << c.What;
        EXPECT_EQ(state.DeviceList.Count(), 0) << c.What;
    }
}
