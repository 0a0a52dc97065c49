/*
 * Keeps one constant row per Protocol setting value and looks rows up by that value. A value with
 * no row gets null, which each helper turns into its own default.
 */
#include "protocol/TProtocolTraits.h"

#include <algorithm>
#include <iterator>

namespace {

using K = TRequestKind;

// Both ASCII protocols share the non-Modbus flag, the five step kinds and the trailing fields.
// They differ only in setting value, codec, name and battery charge.
constexpr TProtocolTraits kAscii(quint8 protocol, TProtocolTraits::TCodec codec, const char *name,
                                 bool batteryCharge)
{
    // 1 voltages, 2 status, 3 alarms, 4 loads, 5 battery.
    return {protocol, codec, name, false, batteryCharge,
            {K::Measurement, K::State, K::State, K::Measurement, K::Measurement}, {3, 2}, 1};
}

// Settings 2 and 3 get the same row apart from the setting value, so both use the Modbus RTU codec
// and name.
constexpr TProtocolTraits kModbus(quint8 protocol)
{
    // 30001, 30021, 30081 (state and alarms), 40001, 40029.
    return {protocol, TProtocolTraits::ModbusRtu, "modbus-rtu", true, true,
            {K::Measurement, K::Measurement, K::State, K::Parameters, K::Parameters}, {3, 0}, 1};
}

// The ROrizu replies carry no battery charge and no battery currents.
constexpr TProtocolTraits kTable[] = {
    kAscii(0, TProtocolTraits::YdtV31, "ydt-v3.1", true),
    kAscii(1, TProtocolTraits::Rorizu, "rorizu", false),
    kModbus(2),
    kModbus(3),
};

} // namespace

bool TProtocolTraits::HasParameters() const
{
    // True only for the Modbus rows, whose steps 4 and 5 ask for parameters.
    return std::find(Steps.begin(), Steps.end(), TRequestKind::Parameters) != Steps.end();
}

const TProtocolTraits *ProtocolTraits(quint8 protocol)
{
    const auto *row = std::find_if(std::begin(kTable), std::end(kTable),
                                   [protocol](const TProtocolTraits &t) { return t.Protocol == protocol; });
    return row == std::end(kTable) ? nullptr : row;
}

bool IsModbusProtocol(quint8 protocol)
{
    const TProtocolTraits *traits = ProtocolTraits(protocol);
    // An unknown setting is not Modbus.
    return traits && traits->Modbus;
}

bool ProtocolReportsBatteryCharge(quint8 protocol)
{
    // A value no protocol serves reads nothing; it hides nothing either.
    const TProtocolTraits *traits = ProtocolTraits(protocol);
    return !traits || traits->ReportsBatteryCharge;
}

const char *ProtocolNutName(quint8 protocol)
{
    const TProtocolTraits *traits = ProtocolTraits(protocol);
    // An unknown setting gets an empty name rather than null.
    return traits ? traits->NutName : "";
}
