/*
 * Builds the Prometheus-style metrics text. MetricsText takes the exported devices once, then
 * passes one TMetricsWriter through each helper in a fixed order: per-unit series, bus series, log
 * write status, live stream, info series and, only when gateway counters exist, the Modbus gateway
 * series. Every family is announced with Family (name, type, help) before its samples, so a family
 * still appears when nothing has a sample, for example when no unit is online. Labels are lists of
 * name/value pairs that start from a unit's address and name and are extended with With.
 */
#include "service/MetricsText.h"

#include "app/AppVersion.h"
#include "app/TSettings.h"
#include "log/TDataLog.h"
#include "log/TEventLog.h"
#include "model/TDeviceList.h"
#include "model/TUpsInfoTable.h"
#include "protocol/TCommDebug.h"
#include "protocol/TEngineState.h"
#include "model/CodeTexts.h"
#include "service/ExportedDevice.h"
#include "service/NutVariables.h"
#include "service/THttpData.h"
#include "service/TMetricsWriter.h"
#include "service/TModbusGatewayCounters.h"

#include <functional>

namespace {

using TLabels = TMetricsWriter::TLabels;

// Label values for phase indices 0 to 2, so index 0 of a record's phase arrays is sampled as phase
// "A".
const char *const kPhaseNames[3] = {"A", "B", "C"};

// Every per-unit series carries these two labels in this order, with the address written in
// decimal.
TLabels DeviceLabels(const TExportedDevice &device)
{
    return {{"address", QString::number(device.Addr)}, {"name", device.Name}};
}

// Takes the labels by value, so the caller's base list is left as it was. For example, {address,
// name} becomes {address, name, phase} for one phase sample.
TLabels With(TLabels labels, const char *name, const QString &value)
{
    labels.emplace_back(name, value);
    return labels;
}

// One metric with a sample per online device; a value the protocol does
// not fill gets its HELP and TYPE but no sample.
void PerOnlineDevice(TMetricsWriter &out, const std::vector<TExportedDevice> &devices, const char *name,
                     const char *help, const std::function<double(const TUpsInfo &)> &value,
                     bool filled = true)
{
    // Written before the loop, so HELP and TYPE appear even when `filled` is false or no unit is
    // online.
    out.Family(name, "gauge", help);
    // `value` is only called for online units, and only then is the record dereferenced.
    for (const TExportedDevice &device : devices)
        if (filled && device.Online())
            out.Sample(DeviceLabels(device), value(*device.Rec));
}

// One metric with a sample per phase of each online device.
void PerPhase(TMetricsWriter &out, const std::vector<TExportedDevice> &devices, const char *name,
              const char *help, const std::function<double(const TUpsInfo &, int)> &value)
{
    out.Family(name, "gauge", help);
    for (const TExportedDevice &device : devices) {
        // An offline unit gets no phase samples at all, not even zeros.
        if (!device.Online())
            continue;
        // Built once per unit and copied by With for each of the three phases.
        const TLabels labels = DeviceLabels(device);
        for (int phase = 0; phase < 3; ++phase)
            out.Sample(With(labels, "phase", QString::fromLatin1(kPhaseNames[phase])), value(*device.Rec, phase));
    }
}

// Writes all per-unit families. Only the link state and the last reply time are sampled for
// offline units; every other family covers online units only. `protocol` decides which optional
// battery values exist, and `language` picks the alarm texts.
void DeviceMetrics(TMetricsWriter &out, const std::vector<TExportedDevice> &devices, quint8 protocol,
                   quint8 language)
{
    // Sampled for every exported unit, so a unit whose link is lost still shows its link code.
    out.Family("orvan_link_state", "gauge", "Link to the unit: 0 online, 1 communication error, 2 communication lost.");
    for (const TExportedDevice &device : devices)
        out.Sample(DeviceLabels(device), static_cast<double>(device.Link));

    PerOnlineDevice(out, devices, "orvan_state",
                    "Operating-state code of the unit (1 Standby to 11 Fault, -1 while none is known).",
                    [](const TUpsInfo &rec) { return static_cast<double>(rec.State); });

    // One series per active alarm code. A unit with two alarms gets two series that differ in
    // their code and text labels. The text follows the configured language, so changing the
    // language changes the label set of these series.
    out.Family("orvan_alarm_active", "gauge", "1 for each alarm the unit has active, by alarm code and its text.");
    for (const TExportedDevice &device : devices) {
        if (!device.Online())
            continue;
        for (const qint32 code : ActiveAlarmCodes(*device.Rec))
            out.Sample(With(With(DeviceLabels(device), "code", QString::number(code)), "text",
                            GetAlarmText(code, language)),
                       1.0);
    }
    // Counted from the same ActiveAlarmCodes list, so it equals the number of orvan_alarm_active
    // series of that unit.
    PerOnlineDevice(out, devices, "orvan_alarms", "Number of alarms the unit has active.",
                    [](const TUpsInfo &rec) { return static_cast<double>(ActiveAlarmCodes(rec).size()); });

    PerPhase(out, devices, "orvan_input_voltage_volts", "Input voltage by phase.",
             [](const TUpsInfo &rec, int phase) { return rec.InputVolt[phase]; });
    PerPhase(out, devices, "orvan_output_voltage_volts", "Output voltage by phase.",
             [](const TUpsInfo &rec, int phase) { return rec.OutputVolt[phase]; });
    // Percent to ratio: a LoadPercent of 85 is sampled as 0.85.
    PerPhase(out, devices, "orvan_load_ratio", "Load by phase, 1 being full load.",
             [](const TUpsInfo &rec, int phase) { return rec.LoadPercent[phase] / 100.0; });
    PerOnlineDevice(out, devices, "orvan_output_frequency_hertz", "Output frequency.",
                    [](const TUpsInfo &rec) { return rec.OutputFreq; });
    PerOnlineDevice(out, devices, "orvan_dc_voltage_volts", "DC (battery bus) voltage.",
                    [](const TUpsInfo &rec) { return rec.DcVolt; });

    // Decided by the protocol, not by the unit: a value the protocol does not fill gets no sample
    // on any unit.
    const TFilledValues filled = FilledValues(protocol);
    PerOnlineDevice(out, devices, "orvan_battery_charge_ratio", "Battery capacity, 1 being full.",
                    [](const TUpsInfo &rec) { return rec.BattCapacity / 100.0; }, filled.BattCapacity);
    // The record's support time is multiplied by 60 to give seconds, so 12 becomes 720.
    PerOnlineDevice(out, devices, "orvan_battery_runtime_seconds", "Battery support time.",
                    [](const TUpsInfo &rec) { return rec.BattBackupTime * 60.0; });
    PerOnlineDevice(out, devices, "orvan_battery_charge_current_amperes",
                    "Battery charge current, both battery groups together.",
                    [](const TUpsInfo &rec) { return rec.ChargeCurrent; }, filled.BattCurrents);
    PerOnlineDevice(out, devices, "orvan_battery_discharge_current_amperes",
                    "Battery discharge current, both battery groups together.",
                    [](const TUpsInfo &rec) { return rec.DischargeCurrent; }, filled.BattCurrents);

    // Also covers offline units, so a lost unit keeps the time of its last valid reply. A
    // LastReplyMs of 0 or less means no reply yet and gives no sample. Milliseconds become
    // seconds: 2500 becomes 2.5.
    out.Family("orvan_last_reply_timestamp_seconds", "gauge",
               "Time of the unit's last valid reply, in seconds since 1970 (UTC); absent before the first.");
    for (const TExportedDevice &device : devices)
        if (device.Rec->LastReplyMs > 0)
            out.Sample(DeviceLabels(device), device.Rec->LastReplyMs / 1000.0);
}

// Bus-wide series without labels: the counters come from the communication debug figures, the
// durations from the engine state. The caller has already combined linkUp with portOpened.
void BusMetrics(TMetricsWriter &out, const THttpData &data, bool portOpened, bool linkUp)
{
    out.Family("orvan_bus_frames_sent_total", "counter", "Frames sent on the bus.");
    out.Sample({}, data.Debug.FramesSentTotal);
    out.Family("orvan_bus_replies_valid_total", "counter", "Replies the protocol decoder accepted.");
    out.Sample({}, data.Debug.RepliesValidTotal);
    out.Family("orvan_bus_replies_invalid_total", "counter", "Received blocks the protocol decoder rejected.");
    out.Sample({}, data.Debug.RepliesInvalidTotal);
    out.Family("orvan_bus_echoed_total", "counter",
               "Received blocks that began with a copy of the request just sent (an echoing adapter); the copy is dropped.");
    out.Sample({}, data.Debug.EchoedTotal);
    out.Family("orvan_bus_round_seconds", "gauge", "Duration of the last full round over the device list.");
    // A negative duration means no full round has finished yet, so the family has no sample.
    // Otherwise 1500 ms is sampled as 1.5.
    if (data.Engine.LastRoundMs >= 0)
        out.Sample({}, data.Engine.LastRoundMs / 1000.0);
    out.Family("orvan_bus_state_sweep_seconds", "gauge",
               "Duration of the last full sweep of every answering unit's state.");
    if (data.Engine.LastStateSweepMs >= 0)
        out.Sample({}, data.Engine.LastStateSweepMs / 1000.0);
    out.Family("orvan_port_open", "gauge", "1 while the port is open (a network port also while it reconnects).");
    out.Sample({}, portOpened ? 1.0 : 0.0);
    out.Family("orvan_port_link_up", "gauge",
               "1 while the bus can be reached: the serial port is open, or a network port is connected.");
    out.Sample({}, linkUp ? 1.0 : 0.0);
}

void LiveStreamMetrics(TMetricsWriter &out, const THttpData &data)
{
    // LiveFigures is an optional callback. When it is unset, the default-constructed figures are
    // sampled.
    const THttpLiveFigures figures = data.LiveFigures ? data.LiveFigures() : THttpLiveFigures{};
    out.Family("orvan_http_live_clients", "gauge", "Consoles connected to the live stream (/api/live) now.");
    out.Sample({}, double(figures.Clients));
    out.Family("orvan_http_live_clients_dropped_total", "counter",
               "Live stream clients dropped because they did not take what was sent to them.");
    out.Sample({}, figures.Dropped);
}

// Served requests are one sample. Refused requests are split by their exception code, and
// connections by their result.
void ModbusGatewayMetrics(TMetricsWriter &out, const TModbusGatewayCounters &counters)
{
    out.Family("orvan_modbus_gateway_requests_total", "counter",
               "Modbus TCP gateway requests, answered with registers (served) or with an exception (refused).");
    out.Sample({{"result", QStringLiteral("served")}}, counters.Served);
    // Index 0 is skipped because exception 0 means served. Only codes with a nonzero count get a
    // series: Refused[2] at 5 gives result "refused", exception "2", value 5.
    for (std::size_t code = 1; code < counters.Refused.size(); ++code)
        if (counters.Refused[code] > 0)
            out.Sample({{"result", QStringLiteral("refused")}, {"exception", QString::number(code)}},
                       counters.Refused[code]);
    out.Family("orvan_modbus_gateway_connections_total", "counter",
               "Modbus TCP gateway connections, accepted or refused over the client limit.");
    // Both results are always sampled, zeros included, under the one family.
    out.Sample({{"result", QStringLiteral("accepted")}}, counters.ConnectionsAccepted);
    out.Sample({{"result", QStringLiteral("refused")}}, counters.ConnectionsRefused);
    out.Family("orvan_modbus_gateway_clients_dropped_total", "counter",
               "Modbus TCP gateway clients dropped for a malformed request, a missed deadline or unread replies.");
    out.Sample({}, counters.ClientsDropped);
    out.Family("orvan_modbus_gateway_clients", "gauge", "Modbus TCP gateway clients connected now.");
    out.Sample({}, double(counters.Clients));
}

// The event log is always present. When DataLog is null, the data log's samples come from the
// default-constructed `none`, so both log labels appear in all three families.
void LogWriteMetrics(TMetricsWriter &out, const THttpData &data)
{
    // Lives for the whole function, as long as the pointers in `logs` are read.
    const TLogWriteStatus none;
    const std::pair<const char *, const TLogWriteStatus *> logs[] = {
        {"event", &data.EventLog.WriteStatus()},
        {"data", data.DataLog != nullptr ? &data.DataLog->WriteStatus() : &none},
    };
    out.Family("orvan_log_write_errors_total", "counter",
               "Log records that could not be written when they were made (held in memory instead).");
    // Each of the three families lists the event log first, then the data log.
    for (const auto &[log, status] : logs)
        out.Sample({{"log", QString::fromLatin1(log)}}, status->Errors);
    out.Family("orvan_log_pending_records", "gauge", "Log records held in memory until the file takes them.");
    for (const auto &[log, status] : logs)
        out.Sample({{"log", QString::fromLatin1(log)}}, static_cast<double>(status->Pending));
    out.Family("orvan_log_dropped_records_total", "counter",
               "Held log records given up because too many were held.");
    for (const auto &[log, status] : logs)
        out.Sample({{"log", QString::fromLatin1(log)}}, status->Dropped);
}

// Series of value 1 whose labels say what serves the metrics, so that a
// fleet's dashboards and alerts can tell the monitors and their buses apart
// and join them to the units' series by the target.
void InfoMetrics(TMetricsWriter &out, const TPortInfo &port)
{
    out.Family("orvan_build_info", "gauge", "Always 1: the version of the monitor that serves these metrics.");
    out.Sample({{"version", GetVersionString()}}, 1.0);
    out.Family("orvan_bus_info", "gauge",
               "Always 1: the bus this monitor polls, by its port, its protocol and its PollMode setting.");
    // The protocol is labelled by its name from NutVariables, and PollMode by its number in
    // decimal.
    out.Sample({{"port", port.ComName},
                {"protocol", NutVariables::ProtocolName(port.Protocol)},
                {"poll_mode", QString::number(port.PollMode)}},
               1.0);
}

} // namespace

// Reads PortOpened once, so the units' online state and the port series agree within one scrape.
// Because of the &&, LinkUp is not called while the port is closed. The order of the calls sets
// the order of the families in the text.
QByteArray MetricsText(const THttpData &data)
{
    const bool portOpened = data.PortOpened();
    const std::vector<TExportedDevice> devices = ExportedDevices(data.DeviceList, data.UpsInfo, portOpened);
    TMetricsWriter out;
    DeviceMetrics(out, devices, data.Settings.PortInfo.Protocol, data.Settings.Language);
    BusMetrics(out, data, portOpened, portOpened && data.LinkUp());
    LogWriteMetrics(out, data);
    LiveStreamMetrics(out, data);
    InfoMetrics(out, data.Settings.PortInfo);
    if (data.ModbusGateway != nullptr)
        ModbusGatewayMetrics(out, *data.ModbusGateway);
    return out.Text();
}
