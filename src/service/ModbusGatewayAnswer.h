#pragma once

#include "service/TModbusTcpCodec.h"

#include <array>
#include <cstdint>
#include <functional>

class TDeviceList;
class TUpsInfoTable;

// What the Modbus TCP gateway reads: the device list, the records with their
// raw registers, and whether the port is open. It never reaches the bus.
struct TModbusGatewayData {
    const TDeviceList &DeviceList;
    const TUpsInfoTable &UpsInfo;
    std::function<bool()> PortOpened;
};

// The exceptions the gateway answers, as Modbus numbers them.
namespace ModbusException {
inline constexpr std::uint8_t kIllegalFunction = 0x01;     // writes, and all but functions 3 and 4
inline constexpr std::uint8_t kIllegalDataAddress = 0x02;  // a register the unit never sent
inline constexpr std::uint8_t kIllegalDataValue = 0x03;    // 0 or more than 125 registers
inline constexpr std::uint8_t kGatewayPathUnavailable = 0x0A; // no such unit in the device list
inline constexpr std::uint8_t kGatewayTargetFailed = 0x0B;    // the unit is not online
} // namespace ModbusException

inline constexpr int kMaxReadRegisters = 125;

struct TModbusAnswer {
    std::uint8_t Exception = 0; // 0: served, Values hold the registers asked
    std::array<std::uint16_t, kMaxReadRegisters> Values = {};
};

// The answer to a request, in this order: a unit identifier that is not a
// listed device's address gets 0x0A; a function other than 3 and 4 gets 1
// (the gateway writes nothing, and nothing reaches the bus); a count outside
// 1-125 gets 3; a unit that is not online (link lost or in error, port
// closed, nothing read since its link came up) gets 0x0B; a register that
// is not in the unit's map for that function (input registers 3xxxx for 4,
// holding registers 4xxxx for 3), or that the unit never sent, gets 2.
// Otherwise the registers as the unit last sent them.
TModbusAnswer AnswerModbusRequest(const TModbusGatewayData &data, const TModbusRequest &request);
