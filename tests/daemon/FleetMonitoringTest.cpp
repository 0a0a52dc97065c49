// Several buses watched from one Prometheus, end to end: two orvand, each
// polling its own simulated bus on a pseudo-terminal, scraped by a real
// Prometheus that evaluates the shipped alerting rules and sends to a real
// Alertmanager configured from the shipped example, whose webhook is a
// receiver in this test. Everything runs on 127.0.0.1. The rules' "for"
// durations are shortened for the test, nothing else of them.
#include "support/DaemonProcess.h"
#include "support/EventWait.h"
#include "support/MonitoringStack.h"
#include "support/UpsSimProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <utility>

namespace {

QByteArray SourceFile(const char *relativePath)
{
    QFile file(QStringLiteral(ORVAN_SOURCE_DIR "/") + QLatin1String(relativePath));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relativePath;
    return file.readAll();
}

// Every "for:" of the rules a thirtieth as long (at least a second), so
// that the 30 s and 2 min of the shipped rules become 1 s and 4 s.
QByteArray ShortenedRules(QByteArray rules)
{
    static const QRegularExpression forDuration(QStringLiteral("for: (\\d+)([smh])"));
    QString text = QString::fromUtf8(rules);
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &match : forDuration.globalMatch(text)) {
        const int scale = match.captured(2) == QLatin1String("h") ? 3600 : match.captured(2) == QLatin1String("m") ? 60 : 1;
        const int seconds = std::max(1, match.captured(1).toInt() * scale / 30);
        out += text.mid(last, match.capturedStart() - last) + QStringLiteral("for: %1s").arg(seconds);
        last = match.capturedEnd();
    }
    return (out + text.mid(last)).toUtf8();
}

struct Bus {
    Bus(const char *label, std::vector<std::pair<quint8, QString>> devices, QStringList simArguments)
        : Label(label), Devices(std::move(devices)), SimArguments(std::move(simArguments))
    {
    }

    const char *Label;
    std::vector<std::pair<quint8, QString>> Devices;
    QStringList SimArguments;
    UpsSimProcess Sim;
    DaemonProcess Daemon;
    quint16 HttpPort = 0;
};

// Two buses, hall-a and hall-b, of two Modbus units each, each with its
// orvand serving /metrics; one unit of hall-a has an alarm.
class TwoBusesScraped : public ::testing::Test
{
protected:
    std::array<Bus, 2> Buses{Bus{"hall-a", {{1, QStringLiteral("A-01")}, {2, QStringLiteral("A-02")}},
                                 {"--set", "2:alarm=25"}},
                             Bus{"hall-b", {{1, QStringLiteral("B-01")}, {2, QStringLiteral("B-02")}}, {}}};
    QTemporaryDir Scratch;
    PeerProcess Prometheus;
    quint16 PrometheusPort = 0;

    void SetUp() override
    {
        for (Bus &bus : Buses) {
            ASSERT_TRUE(bus.Sim.Start(QStringList{"--steady", "--units", "1,2", "--commands"} + bus.SimArguments))
                << bus.Sim.ErrorText().toStdString();
            bus.Daemon.WriteSettings(bus.Sim.PortPath(), "[Http]\nEnabled=1\nListen=127.0.0.1:0\n");
            bus.Daemon.WriteDevices(bus.Devices);
            ASSERT_TRUE(bus.Daemon.Start()) << bus.Daemon.Output().toStdString();
            const QRegularExpressionMatch http = QRegularExpression(QStringLiteral("HTTP server listening on 127\\.0\\.0\\.1:(\\d+)"))
                                                     .match(bus.Daemon.Output());
            ASSERT_TRUE(http.hasMatch()) << bus.Daemon.Output().toStdString();
            bus.HttpPort = http.captured(1).toUShort();
        }
    }

    // Prometheus scraping both every second, with the shipped rules.
    void ScrapeBoth(quint16 alertmanagerPort = 0)
    {
        QFile rules(Scratch.filePath(QStringLiteral("orvan-alerts.yml")));
        ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
        rules.write(ShortenedRules(SourceFile("packaging/prometheus/orvan-alerts.yml")));
        rules.close();
        QByteArray config = "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1s\n"
                            "rule_files: ['" + rules.fileName().toUtf8() + "']\n";
        if (alertmanagerPort != 0)
            config += "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets: ['127.0.0.1:" +
                      QByteArray::number(alertmanagerPort) + "']\n";
        config += "scrape_configs:\n  - job_name: orvan\n    static_configs:\n";
        for (const Bus &bus : Buses)
            config += "      - targets: ['127.0.0.1:" + QByteArray::number(bus.HttpPort) + "']\n"
                      "        labels: {bus: " + bus.Label + "}\n";
        PrometheusPort = ::StartPrometheus(Prometheus, Scratch.path(), config, {"--rules.alert.resend-delay=1s"});
        ASSERT_NE(PrometheusPort, 0) << Prometheus.ErrorText().toStdString();
        // Both monitors scraped and every unit online.
        ASSERT_TRUE(WaitUntil([&] {
            const QJsonArray online = PrometheusQuery(PrometheusPort, QStringLiteral("count(orvan_link_state == 0)"));
            return !online.isEmpty() && online[0].toObject().value("value").toArray()[1].toString() == "4";
        }, 90000)) << Prometheus.ErrorText().toStdString();
    }

};

// The alerts of this name and status in what the receiver got, as
// "name@bus (address N): summary".
std::set<QString> Received(const WebhookReceiver &receiver, const char *alertname, const char *status)
{
    std::set<QString> out;
    for (const QJsonObject &payload : receiver.Payloads()) {
        for (const QJsonValue &value : payload.value("alerts").toArray()) {
            const QJsonObject alert = value.toObject();
            const QJsonObject labels = alert.value("labels").toObject();
            if (labels.value("alertname").toString() != QLatin1String(alertname)
                || alert.value("status").toString() != QLatin1String(status))
                continue;
            out.insert(QStringLiteral("%1@%2 (address %3): %4")
                           .arg(labels.value("name").toString(), labels.value("bus").toString(),
                                labels.value("address").toString(),
                                alert.value("annotations").toObject().value("summary").toString()));
        }
    }
    return out;
}

} // namespace

TEST_F(TwoBusesScraped, AMainsFailureReachesTheWebhookAsOneAlertNamingUnitAndBusAndResolves)
{
    WebhookReceiver receiver;
    ASSERT_TRUE(receiver.Listen());
    QByteArray alertmanagerConfig = SourceFile("packaging/prometheus/alertmanager.yml");
    ASSERT_TRUE(alertmanagerConfig.contains("http://127.0.0.1:5001/orvan"));
    alertmanagerConfig.replace("http://127.0.0.1:5001/orvan", "http://127.0.0.1:" + QByteArray::number(receiver.Port()) + "/orvan");
    // Its waits shortened like the rules' durations.
    ASSERT_TRUE(alertmanagerConfig.contains("group_wait: 30s") && alertmanagerConfig.contains("group_interval: 5m"));
    alertmanagerConfig.replace("group_wait: 30s", "group_wait: 1s").replace("group_interval: 5m", "group_interval: 1s");
    PeerProcess alertmanager;
    const quint16 alertmanagerPort = StartAlertmanager(alertmanager, Scratch.path(), alertmanagerConfig);
    ASSERT_NE(alertmanagerPort, 0) << alertmanager.ErrorText().toStdString();
    ScrapeBoth(alertmanagerPort);

    // A unit of either bus, one after the other; each alert names its unit
    // and bus, and no other unit is ever reported on battery.
    const struct {
        int Bus;
        const char *Unit;
        const char *Alert;
    } cases[] = {
        {1, "1", "B-01@hall-b (address 1): B-01 (address 1) on bus hall-b runs on battery"},
        {0, "2", "A-02@hall-a (address 2): A-02 (address 2) on bus hall-a runs on battery"},
    };
    std::set<QString> firing;
    for (const auto &c : cases) {
        const QString expected = QString::fromUtf8(c.Alert);
        UpsSimProcess &sim = Buses[c.Bus].Sim;
        ASSERT_TRUE(sim.Command(QStringLiteral("%1:mains=0").arg(QLatin1String(c.Unit)))) << sim.ErrorText().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return Received(receiver, "OrvanUnitOnBattery", "firing").count(expected) > 0; }, 90000))
            << c.Alert << ": " << receiver.Payloads().size() << " payloads";
        firing.insert(expected);
        EXPECT_EQ(Received(receiver, "OrvanUnitOnBattery", "firing"), firing) << "only the units whose mains failed";

        ASSERT_TRUE(sim.Command(QStringLiteral("%1:mains=220").arg(QLatin1String(c.Unit)))) << sim.ErrorText().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return Received(receiver, "OrvanUnitOnBattery", "resolved").count(expected) > 0; }, 90000))
            << c.Alert << ": " << receiver.Payloads().size() << " payloads";
    }
    EXPECT_TRUE(Received(receiver, "OrvanBusLinkDown", "firing").empty()) << "both buses stayed up";
}

namespace {

// What Grafana substitutes in a query when every job, bus and unit is
// chosen, for an instant query of the test.
QString WithVariables(QString expr)
{
    return expr.replace(QStringLiteral("$__rate_interval"), QStringLiteral("1m"))
        .replace(QStringLiteral("$job"), QStringLiteral(".*"))
        .replace(QStringLiteral("$bus"), QStringLiteral(".*"))
        .replace(QStringLiteral("$unit"), QStringLiteral(".*"));
}

// The fields a dashboard file needs for Grafana to provision it: an uid and
// a title, panels with unique ids, a type, a place on the 24 columns and
// queries with unique refIds against the dashboard's data source variable,
// and every variable a query names defined. No fixed id and no import
// placeholders, which provisioning does not fill in.
void ExpectProvisionable(const QJsonObject &dashboard)
{
    static const QRegularExpression uid(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
    EXPECT_TRUE(uid.match(dashboard.value("uid").toString()).hasMatch());
    EXPECT_FALSE(dashboard.value("title").toString().isEmpty());
    EXPECT_GE(dashboard.value("schemaVersion").toInt(), 36);
    EXPECT_TRUE(dashboard.value("id").isUndefined() || dashboard.value("id").isNull());
    EXPECT_TRUE(dashboard.value("__inputs").isUndefined());

    std::set<QString> variables{QStringLiteral("__rate_interval")};
    for (const QJsonValue &value : dashboard.value("templating").toObject().value("list").toArray()) {
        const QJsonObject variable = value.toObject();
        EXPECT_FALSE(variable.value("type").toString().isEmpty());
        variables.insert(variable.value("name").toString());
    }
    EXPECT_EQ(variables, (std::set<QString>{"__rate_interval", "datasource", "job", "bus", "unit"}));

    static const QRegularExpression variableUse(QStringLiteral("\\$(\\w+)"));
    std::set<int> ids;
    const QJsonArray panels = dashboard.value("panels").toArray();
    EXPECT_FALSE(panels.isEmpty());
    for (const QJsonValue &value : panels) {
        const QJsonObject panel = value.toObject();
        const QString title = panel.value("title").toString();
        EXPECT_TRUE(ids.insert(panel.value("id").toInt()).second) << title.toStdString();
        EXPECT_GT(panel.value("id").toInt(), 0) << title.toStdString();
        EXPECT_TRUE((std::set<QString>{"table", "timeseries", "state-timeline"}).count(panel.value("type").toString()))
            << title.toStdString();
        const QJsonObject grid = panel.value("gridPos").toObject();
        for (const char *key : {"h", "w", "x", "y"})
            EXPECT_TRUE(grid.value(key).isDouble()) << title.toStdString() << " " << key;
        EXPECT_LE(grid.value("x").toInt() + grid.value("w").toInt(), 24) << title.toStdString();
        EXPECT_EQ(panel.value("datasource").toObject().value("uid").toString(), "${datasource}") << title.toStdString();
        std::set<QString> refIds;
        const QJsonArray targets = panel.value("targets").toArray();
        EXPECT_FALSE(targets.isEmpty()) << title.toStdString();
        for (const QJsonValue &targetValue : targets) {
            const QJsonObject target = targetValue.toObject();
            EXPECT_TRUE(refIds.insert(target.value("refId").toString()).second) << title.toStdString();
            EXPECT_EQ(target.value("datasource").toObject().value("uid").toString(), "${datasource}");
            for (const QRegularExpressionMatch &use : variableUse.globalMatch(target.value("expr").toString()))
                EXPECT_TRUE(variables.count(use.captured(1))) << use.captured(0).toStdString() << " in " << title.toStdString();
        }
    }
}

} // namespace

TEST_F(TwoBusesScraped, EveryDashboardPanelsQueryReturnsData)
{
    const QJsonObject dashboard = QJsonDocument::fromJson(SourceFile("packaging/grafana/orvan-fleet.json")).object();
    ASSERT_FALSE(dashboard.isEmpty());
    ExpectProvisionable(dashboard);
    ScrapeBoth();

    const std::set<QString> units{"A-01", "A-02", "B-01", "B-02"};
    const std::set<QString> buses{QStringLiteral("127.0.0.1:%1").arg(Buses[0].HttpPort),
                                  QStringLiteral("127.0.0.1:%1").arg(Buses[1].HttpPort)};

    // The variables' choices: label_values(METRIC, LABEL) lists LABEL of METRIC.
    static const QRegularExpression labelValues(QStringLiteral("^label_values\\((.*), (\\w+)\\)$"));
    for (const QJsonValue &value : dashboard.value("templating").toObject().value("list").toArray()) {
        const QJsonObject variable = value.toObject();
        if (variable.value("type").toString() != QLatin1String("query"))
            continue;
        const QRegularExpressionMatch match = labelValues.match(variable.value("definition").toString());
        ASSERT_TRUE(match.hasMatch()) << variable.value("definition").toString().toStdString();
        const QJsonArray series = PrometheusQuery(PrometheusPort, WithVariables(match.captured(1)));
        std::set<QString> choices;
        for (const QJsonValue &one : series)
            choices.insert(one.toObject().value("metric").toObject().value(match.captured(2)).toString());
        const std::set<QString> expected = variable.value("name") == QLatin1String("unit") ? units
                                           : variable.value("name") == QLatin1String("job") ? std::set<QString>{"orvan"}
                                                                                             : buses;
        EXPECT_EQ(choices, expected) << variable.value("name").toString().toStdString();
    }

    // Every query of every panel has data for every unit, or every bus for
    // the bus panels (a rate has it once two scrapes are in).
    for (const QJsonValue &value : dashboard.value("panels").toArray()) {
        const QJsonObject panel = value.toObject();
        for (const QJsonValue &targetValue : panel.value("targets").toArray()) {
            const QString expr = WithVariables(targetValue.toObject().value("expr").toString());
            std::set<QString> shown;
            EXPECT_TRUE(WaitUntil([&] {
                shown.clear();
                for (const QJsonValue &one : PrometheusQuery(PrometheusPort, expr)) {
                    const QJsonObject labels = one.toObject().value("metric").toObject();
                    shown.insert(labels.contains("name") ? labels.value("name").toString()
                                                         : labels.value("instance").toString());
                }
                return shown == units || shown == buses;
            }, 30000)) << panel.value("title").toString().toStdString() << ": " << expr.toStdString() << " shows "
                       << QStringList(shown.begin(), shown.end()).join(", ").toStdString();
        }
    }
    // The unit with an alarm shows it on the timeline.
    EXPECT_EQ(PrometheusQuery(PrometheusPort, QStringLiteral(R"(orvan_alarms{name="A-02"})"))[0]
                  .toObject().value("value").toArray()[1].toString(),
              "1");
}
