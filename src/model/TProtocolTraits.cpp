#include "model/TProtocolTraits.h"

#include <algorithm>
#include <iterator>

namespace {

using K = TRequestKind;

constexpr TProtocolTraits kAscii(quint8 protocol, TProtocolTraits::TCodec codec, const char *name,
                                 const char *nutName, bool richStatus)
{
    // 1 voltages, 2 status, 3 alarms, 4 loads, 5 battery.
    return {protocol, codec, name, protocol, nutName, false, richStatus, richStatus, richStatus,
            {K::Measurement, K::State, K::State, K::Measurement, K::Measurement}, {3, 2}, 1};
}

constexpr TProtocolTraits kModbus(quint8 protocol, bool systemWords)
{
    // 30001, 30021, 30081 (state and alarms), 40001, 40029.
    return {protocol, TProtocolTraits::ModbusRtu, "Modbus", 2, "modbus-rtu", true, true, true, systemWords,
            {K::Measurement, K::Measurement, K::State, K::Parameters, K::Parameters}, {3, 0}, 1};
}

// The ROrizu replies carry no battery charge, no battery currents, no
// operating mode and no system words. Protocol 3 is the second Modbus
// setting: the same master, listed as "Modbus", whose view leaves the
// system words out.
constexpr TProtocolTraits kTable[] = {
    kAscii(0, TProtocolTraits::YdtV31, "YD/T V3.1", "ydt-v3.1", true),
    kAscii(1, TProtocolTraits::Rorizu, "ROrizu", "rorizu", false),
    kModbus(2, true),
    kModbus(3, false),
};

} // namespace

bool TProtocolTraits::HasParameters() const
{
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
    return traits ? traits->NutName : "";
}

int ProtocolListSize()
{
    int size = 0;
    for (const TProtocolTraits &t : kTable)
        size = std::max(size, t.ListItem + 1);
    return size;
}

const char *ProtocolListName(int item)
{
    const int protocol = ProtocolOfListItem(item);
    return protocol < 0 ? "" : ProtocolTraits(static_cast<quint8>(protocol))->Name;
}

int ProtocolListItem(quint8 protocol)
{
    const TProtocolTraits *traits = ProtocolTraits(protocol);
    return traits ? traits->ListItem : -1;
}

int ProtocolOfListItem(int item)
{
    // The first value of an entry is the one it saves.
    const auto *row = std::find_if(std::begin(kTable), std::end(kTable),
                                   [item](const TProtocolTraits &t) { return t.ListItem == item; });
    return row == std::end(kTable) ? -1 : row->Protocol;
}
