/*
 * Tests MetricsText, the text exposition in which each metric has HELP and TYPE lines followed by
 * "name{labels} value" samples, built from the data in HttpDataFixture. ParsedMetrics reads that
 * text the way a scraper does and checks that each sample sits under the TYPE line of its own
 * metric. The fixture lists units in several link states and sets the bus counters and round
 * times. Each test then changes Settings, Data, PortOpen or LinkUp before calling MetricsText and
 * checks which series appear and what values they carry.
 */
#include "service/DeviceJson.h"
#include "service/MetricsText.h"
#include "service/TModbusGatewayCounters.h"

#include "service/HttpDataFixture.h"

#include "app/AppVersion.h"
#include "log/TDataLog.h"
#include "log/TDataRec.h"
#include "log/TEventLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

// The exposition parsed into what a scraper keeps: series by their full
// text ("name{labels}"), the metrics that have HELP and TYPE lines, and
// the metric names in the order of their groups.
struct ParsedMetrics {
    // Keyed by the full series text, so two samples of one metric with different labels are kept
    // apart.
    std::map<std::string, std::string> Series;
    std::set<std::string> Helped;
    std::set<std::string> Typed;
    std::vector<std::string> GroupOrder;

    explicit ParsedMetrics(const QByteArray &text)
    {
        for (const QByteArray &line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            const std::string s = line.toStdString();
            // rfind at position 0 is a prefix test; for "# TYPE orvan_state gauge" the substring
            // from 7 up to the next space is "orvan_state".
            if (s.rfind("# HELP ", 0) == 0) {
                Helped.insert(s.substr(7, s.find(' ', 7) - 7));
            } else if (s.rfind("# TYPE ", 0) == 0) {
                const std::string name = s.substr(7, s.find(' ', 7) - 7);
                Typed.insert(name);
                // Each TYPE line opens a group, and its name is what the following samples must
                // carry.
                GroupOrder.push_back(name);
            } else {
                // The value follows the last space, because label values such as "Listed twice"
                // can contain spaces.
                const std::size_t space = s.rfind(' ');
                const std::string series = s.substr(0, space);
                Series[series] = s.substr(space + 1);
                const std::string name = series.substr(0, series.find('{'));
                // The sample's name must match the most recent TYPE line, so all samples of a
                // metric appear together.
                EXPECT_EQ(name, GroupOrder.back()) << "sample outside its group: " << s;
            }
        }
    }

    // Matches only labelled series of that name; an empty labelPart matches any of them.
    bool HasAnyOf(const std::string &name, const std::string &labelPart) const
    {
        for (const auto &[series, value] : Series)
            if (series.rfind(name + "{", 0) == 0 && series.find(labelPart) != std::string::npos)
                return true;
        return false;
    }
};

// Each of these metrics must always have HELP and TYPE lines; the link-state tests also use the
// list to check that a unit not online shows nothing else.
const char *const kEveryMetric[] = {
    "orvan_link_state", "orvan_state", "orvan_alarm_active", "orvan_alarms",
    "orvan_input_voltage_volts", "orvan_output_voltage_volts", "orvan_load_ratio",
    "orvan_output_frequency_hertz", "orvan_dc_voltage_volts", "orvan_battery_charge_ratio",
    "orvan_battery_runtime_seconds", "orvan_battery_charge_current_amperes",
    "orvan_battery_discharge_current_amperes", "orvan_last_reply_timestamp_seconds",
    "orvan_bus_frames_sent_total", "orvan_bus_replies_valid_total", "orvan_bus_replies_invalid_total",
    "orvan_bus_round_seconds", "orvan_bus_state_sweep_seconds", "orvan_port_open", "orvan_port_link_up",
    "orvan_build_info", "orvan_bus_info", "orvan_bus_echoed_total",
    "orvan_log_write_errors_total", "orvan_log_pending_records", "orvan_log_dropped_records_total",
};

struct MetricsTextTest : HttpDataFixture, ::testing::Test {
    MetricsTextTest()
    {
        Settings.PortInfo.Protocol = 2; // Modbus
        // The name holds quotes, a backslash and non-ASCII text, so label escaping is tested;
        // kUnit1 shows the escaped form.
        AddDevice(1, QString::fromUtf8("UPS \"机房\"\\1"));
        AddDevice(2, QStringLiteral("Lost"));
        AddDevice(3, QStringLiteral("Error"));
        // A second entry for address 1 must not add a second set of series for that address.
        AddDevice(1, QStringLiteral("Listed twice"));
        AddDevice(200, QStringLiteral("Never answered"));
        TUpsInfo &online = OnlineUnit(1);
        online.AlarmList[0] = 25;
        online.AlarmList[1] = 3;
        online.AlarmList[2] = 25;
        // Code 25 appears twice among three entries, so orvan_alarms counts 2 distinct alarms and
        // code 25 has one series.
        online.AlarmCount = 3;
        // Values a device kept from before its link went: none may show.
        OnlineUnit(2).LinkState = kLinkLost;
        OnlineUnit(3).LinkState = kLinkError;
        Debug.FramesSentTotal = 120;
        Debug.RepliesValidTotal = 100;
        Debug.RepliesInvalidTotal = 3;
        Debug.EchoedTotal = 96;
        // SendCnt differs from FramesSentTotal, and the expected frames sent is 120, so the metric
        // must come from the total, not from this counter.
        Debug.SendCnt = 7; // the Trace window's counter, cleared by hand
        // 1250 ms shows as 1.25 seconds.
        Engine.LastRoundMs = 1250;
        Engine.LastStateSweepMs = 1250;
    }
};

constexpr const char *kUnit1 = R"(address="1",name="UPS \"机房\"\\1")";

TEST_F(MetricsTextTest, AnOnlineUnitShowsEveryValueInBaseUnitsWithPhases)
{
    const ParsedMetrics m(MetricsText(Data));
    const std::string u = kUnit1;
    // Percentages appear as ratios and milliseconds as seconds, as the load, charge and last-reply
    // values below show.
    const std::map<std::string, std::string> expected = {
        {"orvan_link_state{" + u + "}", "0"},
        {"orvan_state{" + u + "}", "4"},
        {"orvan_alarms{" + u + "}", "2"},
        {"orvan_alarm_active{" + u + ",code=\"25\",text=\"Mains volt. abnormal\"}", "1"},
        {"orvan_alarm_active{" + u + ",code=\"3\",text=\"Rectifier over current\"}", "1"},
        {"orvan_input_voltage_volts{" + u + ",phase=\"A\"}", "220.5"},
        {"orvan_input_voltage_volts{" + u + ",phase=\"C\"}", "222.5"},
        {"orvan_output_voltage_volts{" + u + ",phase=\"B\"}", "230"},
        {"orvan_load_ratio{" + u + ",phase=\"B\"}", "0.45"},
        {"orvan_output_frequency_hertz{" + u + "}", "50"},
        {"orvan_dc_voltage_volts{" + u + "}", "432.5"},
        {"orvan_battery_charge_ratio{" + u + "}", "0.96"},
        {"orvan_battery_runtime_seconds{" + u + "}", "2700"},
        {"orvan_battery_charge_current_amperes{" + u + "}", "1.5"},
        {"orvan_battery_discharge_current_amperes{" + u + "}", "0"},
        {"orvan_last_reply_timestamp_seconds{" + u + "}", "1767268800.123"},
        {"orvan_bus_frames_sent_total", "120"},
        {"orvan_bus_replies_valid_total", "100"},
        {"orvan_bus_replies_invalid_total", "3"},
        {"orvan_bus_echoed_total", "96"},
        {"orvan_bus_round_seconds", "1.25"},
        {"orvan_bus_state_sweep_seconds", "1.25"},
        {"orvan_port_open", "1"},
        {"orvan_port_link_up", "1"},
    };
    for (const auto &[series, value] : expected) {
        const auto found = m.Series.find(series);
        ASSERT_NE(found, m.Series.end()) << series;
        EXPECT_EQ(found->second, value) << series;
    }
    for (const char *name : kEveryMetric) {
        EXPECT_TRUE(m.Helped.count(name)) << name;
        EXPECT_TRUE(m.Typed.count(name)) << name;
    }
    // Each metric is one group.
    EXPECT_EQ(m.GroupOrder.size(), std::set<std::string>(m.GroupOrder.begin(), m.GroupOrder.end()).size());
    // The address listed twice and the devices without a bus address show once or not at all.
    EXPECT_FALSE(m.HasAnyOf("orvan_link_state", "Listed twice"));
}

TEST_F(MetricsTextTest, AUnitNotOnlineShowsItsLinkAndNoStaleValue)
{
    const ParsedMetrics m(MetricsText(Data));
    const struct {
        const char *Labels;
        const char *Link;
        bool Replied;
    } cases[] = {
        {R"(address="2",name="Lost")", "2", true},
        {R"(address="3",name="Error")", "1", true},
        {R"(address="200",name="Never answered")", "2", false},
    };
    for (const auto &c : cases) {
        const std::string labels = c.Labels;
        EXPECT_EQ(m.Series.at("orvan_link_state{" + labels + "}"), c.Link) << labels;
        // A lost or failed unit keeps its last reply time, but a unit that never replied has no
        // such series.
        EXPECT_EQ(m.Series.count("orvan_last_reply_timestamp_seconds{" + labels + "}"), c.Replied ? 1u : 0u)
            << labels;
        for (const char *name : kEveryMetric) {
            const std::string metric = name;
            if (metric == "orvan_link_state" || metric == "orvan_last_reply_timestamp_seconds")
                continue;
            EXPECT_FALSE(m.HasAnyOf(metric, labels)) << metric << " for " << labels;
        }
    }
}

TEST_F(MetricsTextTest, ANetworkLinkDownShowsApartFromThePort)
{
    // A down network link clears orvan_port_link_up while orvan_port_open stays 1, and the devices
    // JSON follows the same flag.
    LinkUp = false;
    ParsedMetrics m(MetricsText(Data));
    EXPECT_EQ(m.Series.at("orvan_port_open"), "1");
    EXPECT_EQ(m.Series.at("orvan_port_link_up"), "0");
    EXPECT_FALSE(QJsonDocument::fromJson(DevicesJson(Data)).object().value("linkUp").toBool());
    LinkUp = true;
    EXPECT_TRUE(QJsonDocument::fromJson(DevicesJson(Data)).object().value("linkUp").toBool());
}

TEST_F(MetricsTextTest, AClosedPortLosesEveryLink)
{
    // With the port closed, an online unit shows as lost (2) and none of its measured values
    // appear.
    PortOpen = false;
    const ParsedMetrics m(MetricsText(Data));
    EXPECT_EQ(m.Series.at("orvan_port_open"), "0");
    EXPECT_EQ(m.Series.at("orvan_port_link_up"), "0") << "a closed port reaches nothing";
    EXPECT_EQ(m.Series.at("orvan_link_state{" + std::string(kUnit1) + "}"), "2");
    EXPECT_FALSE(m.HasAnyOf("orvan_input_voltage_volts", "address=\"1\""));
}

TEST_F(MetricsTextTest, TheModbusGatewayCountsOnlyWhileEnabled)
{
    // Gateway metrics are absent while Data.ModbusGateway is not set.
    EXPECT_FALSE(ParsedMetrics(MetricsText(Data)).Typed.count("orvan_modbus_gateway_requests_total"));
    TModbusGatewayCounters counters;
    counters.Served = 3024;
    counters.Refused[2] = 5;
    // Refused is indexed by exception code; 0x0B appears as the decimal label "11".
    counters.Refused[0x0B] = 7;
    counters.ConnectionsAccepted = 4;
    counters.ConnectionsRefused = 268;
    counters.ClientsDropped = 2;
    counters.Clients = 4;
    Data.ModbusGateway = &counters;
    const ParsedMetrics m(MetricsText(Data));
    const std::pair<const char *, const char *> expected[] = {
        {R"(orvan_modbus_gateway_requests_total{result="served"})", "3024"},
        {R"(orvan_modbus_gateway_requests_total{result="refused",exception="2"})", "5"},
        {R"(orvan_modbus_gateway_requests_total{result="refused",exception="11"})", "7"},
        {R"(orvan_modbus_gateway_connections_total{result="accepted"})", "4"},
        {R"(orvan_modbus_gateway_connections_total{result="refused"})", "268"},
        {"orvan_modbus_gateway_clients_dropped_total", "2"},
        {"orvan_modbus_gateway_clients", "4"},
    };
    for (const auto &[series, value] : expected)
        EXPECT_EQ(m.Series.count(series) ? m.Series.at(series) : "absent", value) << series;
    // Exception codes with no refusals produce no series.
    EXPECT_FALSE(m.HasAnyOf("orvan_modbus_gateway_requests_total", "exception=\"1\""));
}

TEST_F(MetricsTextTest, ValuesAProtocolDoesNotFillAreLeftOutAndTextsFollowTheLanguage)
{
    // Protocol 1 fills neither charge nor currents, so those series are left out while their TYPE
    // lines remain.
    Settings.PortInfo.Protocol = 1; // ROrizu: no battery charge, no currents
    Settings.Language = 1;
    // -1 means no round has ended yet, and the round-time series are left out.
    Engine.LastRoundMs = -1;
    Engine.LastStateSweepMs = -1;
    const ParsedMetrics m(MetricsText(Data));
    for (const char *name : {"orvan_battery_charge_ratio", "orvan_battery_charge_current_amperes",
                             "orvan_battery_discharge_current_amperes"}) {
        EXPECT_FALSE(m.HasAnyOf(name, "")) << name;
        EXPECT_TRUE(m.Typed.count(name)) << name;
    }
    EXPECT_TRUE(m.HasAnyOf("orvan_battery_runtime_seconds", "address=\"1\""));
    // With Language 1, the alarm text label changes language while the code label stays the same.
    EXPECT_TRUE(m.Series.count("orvan_alarm_active{" + std::string(kUnit1) + ",code=\"25\",text=\"市电电压异常\"}"));
    EXPECT_FALSE(m.Series.count("orvan_bus_round_seconds")); // no round has ended yet
    EXPECT_FALSE(m.Series.count("orvan_bus_state_sweep_seconds"));
}

// The logs' write figures: records held because the file did not take
// them, and records given up, per log.
TEST_F(MetricsTextTest, LogsThatCannotBeWrittenShowTheirHeldRecords)
{
    // A file where the log directory should be: nothing can be created there.
    QFile blocker(Events.RecordDir());
    // A plain file at RecordDir means the log directory cannot be created, so each write fails and
    // its record is held.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TDataLog dataLog(Events.RecordDir());
    Data.DataLog = &dataLog;
    for (int i = 0; i < 3; ++i)
        Events.Log.LogSoftwareEvent(0);
    dataLog.AppendRecord(TDataRec::FromUpsInfo(Events.Now, OnlineUnit(1)));
    ParsedMetrics m(MetricsText(Data));
    const std::map<std::string, std::string> expected = {
        {"orvan_log_write_errors_total{log=\"event\"}", "3"}, {"orvan_log_pending_records{log=\"event\"}", "3"},
        {"orvan_log_write_errors_total{log=\"data\"}", "1"},  {"orvan_log_pending_records{log=\"data\"}", "1"},
        {"orvan_log_dropped_records_total{log=\"data\"}", "0"},
    };
    for (const auto &[series, value] : expected)
        EXPECT_EQ(m.Series[series], value) << series;

    // Once the file is gone the directory can be created, and RetryPending writes the held
    // records.
    ASSERT_TRUE(QFile::remove(Events.RecordDir()));
    EXPECT_TRUE(Events.Log.RetryPending());
    EXPECT_TRUE(dataLog.RetryPending());
    m = ParsedMetrics(MetricsText(Data));
    EXPECT_EQ(m.Series["orvan_log_pending_records{log=\"event\"}"], "0");
    EXPECT_EQ(m.Series["orvan_log_pending_records{log=\"data\"}"], "0");
    // The error count stays at 3 after the retry succeeds; only the pending count drops.
    EXPECT_EQ(m.Series["orvan_log_write_errors_total{log=\"event\"}"], "3") << "a counter never goes back";
}

TEST_F(MetricsTextTest, InfoSeriesNameTheVersionAndTheBusSoAFleetCanTellMonitorsApart)
{
    const struct {
        const char *ComName;
        quint8 Protocol;
        quint8 PollMode;
        const char *Labels;
    } cases[] = {
        {"/dev/ttyUSB0", 0, 0, R"(port="/dev/ttyUSB0",protocol="ydt-v3.1",poll_mode="0")"},
        {"COM3", 1, 1, R"(port="COM3",protocol="rorizu",poll_mode="1")"},
        {"tcp://10.0.0.7:4001", 2, 1, R"(port="tcp://10.0.0.7:4001",protocol="modbus-rtu",poll_mode="1")"},
        {"modbus-tcp://gw:502", 3, 0, R"(port="modbus-tcp://gw:502",protocol="modbus-rtu",poll_mode="0")"},
        {"/dev/serial/by-id/a\"b", 2, 0, R"(port="/dev/serial/by-id/a\"b",protocol="modbus-rtu",poll_mode="0")"},
    };
    for (const auto &c : cases) {
        Settings.PortInfo.ComName = QString::fromUtf8(c.ComName);
        Settings.PortInfo.Protocol = c.Protocol;
        Settings.PortInfo.PollMode = c.PollMode;
        const ParsedMetrics m(MetricsText(Data));
        EXPECT_EQ(m.Series.count("orvan_bus_info{" + std::string(c.Labels) + "}"), 1u) << c.Labels;
        // Exactly one bus_info series must appear, whatever the port settings.
        const auto infos = std::count_if(m.Series.begin(), m.Series.end(), [](const auto &series) {
            return series.first.rfind("orvan_bus_info{", 0) == 0;
        });
        EXPECT_EQ(infos, 1) << "one bus per monitor";
        EXPECT_EQ(m.Series.at("orvan_build_info{version=\"" + GetVersionString().toStdString() + "\"}"), "1");
    }
    EXPECT_FALSE(GetVersionString().isEmpty());
}

} // namespace
