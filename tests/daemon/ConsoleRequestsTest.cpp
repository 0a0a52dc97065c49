// What a console asks of orvand over HTTP, through the console's own
// client class: commands and parameter writes with a login of the NUT users
// file, and the logs by time range, against orvand on loopback polling the
// simulator on a pty.
#include "log/TDataLog.h"
#include "log/TDataRec.h"
#include "service/TOrvandClient.h"
#include "support/DaemonProcess.h"
#include "support/EventWait.h"
#include "support/UpsSimProcess.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture for the console tests: Client stays null until Start succeeds, so each test calls Start
// first inside ASSERT_NO_FATAL_FAILURE.
class ConsoleRequests : public ::testing::Test
{
protected:
    UpsSimProcess Sim;
    DaemonProcess Daemon;
    std::unique_ptr<TOrvandClient> Client;

    // Starts one steady simulated unit, then orvand with HTTP on an OS-chosen loopback port;
    // extraIni is appended after the [Http] section. In the users file only admin gets the
    // battery-test command and the SET action, while viewer gets only a password. Start returns
    // once the unit is reported Online and the real port has been read from orvand's output.
    void Start(const QByteArray &extraIni = {})
    {
        // A failed ASSERT in a void helper only returns from Start, which is why callers wrap
        // Start in ASSERT_NO_FATAL_FAILURE so that the test stops too.
        ASSERT_TRUE(Sim.Start({"--steady", "--verbose", "--units", "1"})) << Sim.ErrorText().toStdString();
        // Port 0 lets the OS choose the port, so the chosen one is learned from the "listening"
        // line matched below.
        Daemon.WriteSettings(Sim.PortPath(), "[Http]\nEnabled=1\nListen=127.0.0.1:0\n" + extraIni);
        Daemon.WriteDevices({{1, QStringLiteral("UPS-01")}});
        Daemon.WriteUsers("[admin]\n  password = \"s3cret\"\n  instcmds = test.battery.start\n  actions = SET\n"
                          "[viewer]\n  password = \"v\"\n");
        ASSERT_TRUE(Daemon.Start()) << Daemon.Output().toStdString();
        ASSERT_TRUE(Daemon.WaitForOutput(QStringLiteral("UPS-01 (address 1): Online"))) << Daemon.Output().toStdString();
        // If the line is missing, captured(1) is empty and the ASSERT_FALSE below stops Start
        // before Client is made.
        static const QRegularExpression listening(QStringLiteral("HTTP server listening on 127\\.0\\.0\\.1:(\\d+)"));
        const QString port = listening.match(Daemon.Output()).captured(1);
        ASSERT_FALSE(port.isEmpty()) << Daemon.Output().toStdString();
        Client = std::make_unique<TOrvandClient>(QUrl(QStringLiteral("http://127.0.0.1:") + port));
    }

    // Runs one request of the client to its end.
    TOrvandReply Wait(const std::function<void(TOrvandClient::TDone)> &request)
    {
        // The optional tells a reply that never came apart from a default one. After the 30 s
        // bound, value_or hands back an empty TOrvandReply instead of throwing.
        std::optional<TOrvandReply> reply;
        request([&reply](const TOrvandReply &r) { reply = r; });
        EXPECT_TRUE(WaitUntil([&] { return reply.has_value(); }, 30000));
        return reply.value_or(TOrvandReply{});
    }

    // A request refused for a failed login before it is retried after the
    // pause the server asks for.
    TOrvandReply WaitPastThrottle(const std::function<void(TOrvandClient::TDone)> &request)
    {
        // Repeats the request every 250 ms for up to 40 s while the server answers RETRY-LATER,
        // and returns the last reply even if the bound ran out.
        TOrvandReply reply;
        WaitUntilSpaced([&] {
            reply = Wait(request);
            return reply.Error != QLatin1String("RETRY-LATER");
        }, 250, 40000);
        return reply;
    }
};

TEST_F(ConsoleRequests, ABatteryTestAndAParameterWriteReachTheUnitOnlyWithTheRights)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const TOrvandLogin admin{QStringLiteral("admin"), QStringLiteral("s3cret"), QStringLiteral("LQW4817")};
    const TOrvandLogin viewer{QStringLiteral("viewer"), QStringLiteral("v"), QStringLiteral("LQW4817")};
    // Builds one request per login. The inner lambda copies login so the request can be re-run by
    // WaitPastThrottle, and reaches Client through the fixture by reference.
    const auto test = [&](const TOrvandLogin &login) {
        return [&, login](TOrvandClient::TDone done) {
            Client->SendCommand(1, QStringLiteral("test.battery.start"), QStringLiteral("30"), login, std::move(done));
        };
    };

    // viewer has no instcmds entry, so the command is refused with 403 before any check of the
    // operator field.
    const TOrvandReply refused = Wait(test(viewer));
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Status, 403);
    EXPECT_EQ(refused.Error, QStringLiteral("ACCESS-DENIED"));
    // An earlier refused login can make the server answer RETRY-LATER for a while, hence the
    // throttle-aware wait here and for the accepted command.
    const TOrvandReply wrongOperator = WaitPastThrottle(test({admin.User, admin.Password, QStringLiteral("1234")}));
    EXPECT_EQ(wrongOperator.Error, QStringLiteral("OPERATOR-PASSWORD-INVALID"));
    // The simulator logs each frame it receives; a frame beginning 01 06 would be a
    // single-register write to unit 1, so none may appear after two refusals.
    EXPECT_FALSE(Sim.ErrorOutput().contains("RX 01 06")) << "nothing was written to the unit";

    // 202 means the command was queued rather than done; its result is read later through the
    // ticket in the body.
    const TOrvandReply accepted = WaitPastThrottle(test(admin));
    EXPECT_TRUE(accepted.Ok) << accepted.Error.toStdString() << " " << accepted.Message.toStdString();
    EXPECT_EQ(accepted.Status, 202);
    // Register 20003 (0x4E22) with 30 seconds, as the battery test window writes it.
    EXPECT_TRUE(WaitUntil([&] { return Sim.ErrorOutput().contains("RX 01 06 4E 22 00 1E"); }, 20000));
    // Polls the ticket's outcome every 200 ms for up to 20 s until the unit's answer is reported
    // as SUCCESS.
    EXPECT_TRUE(WaitUntilSpaced([&] {
        const TOrvandReply outcome = Wait([&](TOrvandClient::TDone done) {
            Client->ReadOutcome(accepted.Body.value("ticket").toInteger(), std::move(done));
        });
        return outcome.Body.value("outcome") == QLatin1String("SUCCESS");
    }, 200, 20000)) << "the unit answered the write";

    // The value 9 is turned away as INVALID-VALUE, while 3 is accepted below.
    const TOrvandReply outOfRange = Wait([&](TOrvandClient::TDone done) {
        Client->WriteParameter(1, QStringLiteral("battery.packs"), QStringLiteral("9"), admin, std::move(done));
    });
    EXPECT_EQ(outOfRange.Error, QStringLiteral("INVALID-VALUE"));
    const TOrvandReply written = Wait([&](TOrvandClient::TDone done) {
        Client->WriteParameter(1, QStringLiteral("battery.packs"), QStringLiteral("3"), admin, std::move(done));
    });
    EXPECT_TRUE(written.Ok) << written.Error.toStdString();
    // Register 40017 (0x9C50) with 3, then read back: the console sees the unit's value.
    EXPECT_TRUE(WaitUntil([&] { return Sim.ErrorOutput().contains("RX 01 06 9C 50 00 03"); }, 20000));
    // Lists the unit's parameters every 200 ms until battery.packs reads back as 3.
    EXPECT_TRUE(WaitUntilSpaced([&] {
        const TOrvandReply listed = Wait([&](TOrvandClient::TDone done) { Client->ReadParameters(1, std::move(done)); });
        // Returns at the first battery.packs entry; a list without it counts as not yet.
        for (const QJsonValue &parameter : listed.Body.value("parameters").toArray())
            if (parameter.toObject().value("name") == QLatin1String("battery.packs"))
                return parameter.toObject().value("value") == QLatin1String("3");
        return false;
    }, 200, 20000));
    // The log line names user and host, command, argument and unit, while the password is never
    // written to the output.
    EXPECT_TRUE(Daemon.Output().contains(QStringLiteral("HTTP: admin@127.0.0.1 queued test.battery.start 30 for unit 1")))
        << Daemon.Output().toStdString();
    EXPECT_FALSE(Daemon.Output().contains(QStringLiteral("s3cret")));
}

TEST_F(ConsoleRequests, TheLogsOfARangeArriveAsTheServiceWroteThem)
{
    // The [DataLog] section is appended to the settings after [Http].
    ASSERT_NO_FATAL_FAILURE(Start("[DataLog]\nRecInterval=50\n"));
    const QString record = Daemon.FilePath(QStringLiteral("Record"));
    // The month files that orvand writes under its Record directory.
    const auto monthFiles = [&] { return QDir(record).entryList({QStringLiteral("DataLog*.dat")}, QDir::Files); };
    // Waits until the first month file holds at least two records, so the range read below has
    // something to compare.
    ASSERT_TRUE(WaitUntilSpaced([&] {
        const QStringList files = monthFiles();
        return !files.isEmpty() && TDataLog::ReadDataFile(QDir(record).filePath(files.first())).size() >= 2;
    }, 200, 30000));

    // The temporary directory and the copy in it are removed when the test ends.
    QTemporaryDir console;
    const QString copy = console.filePath(QStringLiteral("DataLog.dat"));
    const TOrvandReply read = Wait([&](TOrvandClient::TDone done) {
        // From 2000-01-01 with an empty end, for unit 1, saved into copy.
        Client->ReadDataLog(QStringLiteral("2000-01-01"), QString(), 1, copy, std::move(done));
    });
    ASSERT_TRUE(read.Ok) << read.Error.toStdString() << " " << read.Message.toStdString();
    const std::vector<TDataRec> received = TDataLog::ReadDataFile(copy);
    // The service's file is read after the copy, so it may be longer; only the copy's length is
    // compared record by record.
    const std::vector<TDataRec> written = TDataLog::ReadDataFile(QDir(record).filePath(monthFiles().first()));
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(read.Body.value("records").toInteger(), static_cast<qint64>(received.size()));
    // The service may have written one more run since.
    ASSERT_LE(received.size(), written.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].Time, written[i].Time);
        EXPECT_EQ(received[i].Addr, 1);
        EXPECT_EQ(received[i].InputVolt[0], written[i].InputVolt[0]);
    }
    // A range long before any record is a success with zero records, not an error.
    const TOrvandReply none = Wait([&](TOrvandClient::TDone done) {
        Client->ReadDataLog(QStringLiteral("2000-01-01"), QStringLiteral("2000-01-31"), 0, copy, std::move(done));
    });
    EXPECT_TRUE(none.Ok);
    EXPECT_EQ(none.Body.value("records").toInteger(), 0);
    // A start that is no date is refused with 400.
    const TOrvandReply badRange = Wait([&](TOrvandClient::TDone done) {
        Client->ReadDataLog(QStringLiteral("soon"), QString(), 0, copy, std::move(done));
    });
    EXPECT_EQ(badRange.Status, 400);

    // Empty bounds ask for all events. The first is the English text of the service opening, and
    // at least one event must concern address 1.
    const TOrvandReply events = Wait([&](TOrvandClient::TDone done) { Client->ReadEvents({}, {}, std::move(done)); });
    ASSERT_TRUE(events.Ok) << events.Error.toStdString();
    const QJsonArray list = events.Body.value("events").toArray();
    ASSERT_GE(list.size(), 2);
    EXPECT_EQ(list.first().toObject().value("text").toObject().value("en"), QStringLiteral("Monitor software is open"));
    bool linked = false;
    for (const QJsonValue &event : list)
        linked = linked || event.toObject().value("address").toInt() == 1;
    EXPECT_TRUE(linked);
}

TEST(OrvandClient, SendsNoPasswordInClearToAnotherHost)
{
    // Plain http may carry the password only to a loopback host (IPv4, IPv6 or localhost), and
    // https may go to any host; other hosts over http and other schemes are refused.
    const struct {
        const char *url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:9613", true},       {"http://localhost:9613", true},
        {"http://[::1]:9613", true},           {"https://192.0.2.10:9613", true},
        {"http://192.0.2.10:9613", false},     {"http://ops.example:9613", false},
        {"ftp://127.0.0.1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TOrvandClient::MaySendPassword(QUrl(QLatin1String(c.url))), c.allowed) << c.url;

    // Refused before any connection is tried.
    TOrvandClient client(QUrl(QStringLiteral("http://192.0.2.10:9613")));
    std::optional<TOrvandReply> reply;
    client.SendCommand(1, QStringLiteral("load.off"), std::nullopt, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                       [&](const TOrvandReply &r) { reply = r; });
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->Error, QStringLiteral("NOT-SENT"));
}

} // namespace

namespace {

// A server on 127.0.0.1 that is not orvand: it answers every request with
// the same bytes, or with nothing at all.
class WrongServer
{
public:
    // Listens on an OS-chosen loopback port. Once a read holds the blank line ending the headers,
    // it writes FAnswer and closes the connection. An empty FAnswer means it never answers.
    explicit WrongServer(QByteArray answer) : FAnswer(std::move(answer))
    {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = FServer.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (socket->readAll().contains("\r\n\r\n") && !FAnswer.isEmpty()) {
                    socket->write(FAnswer);
                    socket->disconnectFromHost();
                }
            });
        });
    }
    // Reads the port actually bound, since port 0 was asked for.
    QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort())); }

private:
    QTcpServer FServer;
    QByteArray FAnswer;
};

// Same as the fixture's Wait but outside a fixture, with a 20 s bound.
TOrvandReply RunRequest(const std::function<void(TOrvandClient::TDone)> &request)
{
    std::optional<TOrvandReply> reply;
    request([&reply](const TOrvandReply &r) { reply = r; });
    EXPECT_TRUE(WaitUntil([&] { return reply.has_value(); }, 20000));
    return reply.value_or(TOrvandReply{});
}

} // namespace

// An address that answers a web page, bytes that are no records, or nothing:
// each is a failed request with its reason, and no file is left behind.
TEST(OrvandClient, TakesNoOtherServersAnswerForOrvands)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("DataLog2026_01.dat"));
    // Content-Length 20 matches the 20-byte HTML body exactly, so the reply is complete yet not
    // what orvand sends.
    const QByteArray page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 20\r\n\r\n<html>welcome</html>";
    WrongServer web(page);
    TOrvandClient client(web.Url());
    const TOrvandReply events = RunRequest([&](auto done) { client.ReadEvents({}, {}, std::move(done)); });
    EXPECT_FALSE(events.Ok);
    EXPECT_EQ(events.Error, QStringLiteral("BAD-REPLY"));
    const TOrvandReply command = RunRequest([&](auto done) {
        client.SendCommand(1, QStringLiteral("load.off"), std::nullopt, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                           std::move(done));
    });
    EXPECT_EQ(command.Error, QStringLiteral("BAD-REPLY"));
    // Twenty bytes are not a whole data record, so the reply is rejected and no copy file is
    // created.
    const TOrvandReply records = RunRequest([&](auto done) { client.ReadDataLog({}, {}, 0, copy, std::move(done)); });
    EXPECT_EQ(records.Error, QStringLiteral("BAD-REPLY")) << "20 bytes are no whole record";
    EXPECT_FALSE(QFile::exists(copy));

    // A chunk size of zz is not hexadecimal, so the transfer itself fails as NETWORK.
    WrongServer chunks("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
    TOrvandClient broken(chunks.Url());
    EXPECT_EQ(RunRequest([&](auto done) { broken.ReadDataLog({}, {}, 0, copy, std::move(done)); }).Error, QStringLiteral("NETWORK"));
    EXPECT_FALSE(QFile::exists(copy));

    // An answer that would not end: given up past its bound, not held.
    const QByteArray endless = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4194304\r\n\r\n{\"events\": ["
                               + QByteArray(3 << 20, ' ');
    // The header promises 4 MiB and about 3 MiB of spaces follow an unclosed JSON array. With a
    // limit of 1 << 20 bytes, the client stops reading and reports BAD-REPLY with the limit in the
    // message.
    WrongServer flood(endless);
    TOrvandClient bounded(flood.Url());
    bounded.SetMaxReplyBytes(1 << 20);
    const TOrvandReply flooded = RunRequest([&](auto done) { bounded.ReadEvents({}, {}, std::move(done)); });
    EXPECT_EQ(flooded.Error, QStringLiteral("BAD-REPLY"));
    EXPECT_TRUE(flooded.Message.contains(QLatin1String("larger than 1 MiB"))) << flooded.Message.toStdString();

    // Braces, because WrongServer silent(QByteArray()) would declare a function instead of an
    // object.
    WrongServer silent{QByteArray()};
    TOrvandClient stalled(silent.Url());
    // With no answer at all, each request ends after 300 ms as NETWORK, and the data-log read
    // leaves no file.
    stalled.SetTransferTimeoutMs(300);
    EXPECT_EQ(RunRequest([&](auto done) { stalled.ReadDataLog({}, {}, 0, copy, std::move(done)); }).Error, QStringLiteral("NETWORK"));
    EXPECT_EQ(RunRequest([&](auto done) { stalled.ReadEvents({}, {}, std::move(done)); }).Error, QStringLiteral("NETWORK"));
    EXPECT_FALSE(QFile::exists(copy));
}
