/*
 * Answers one Modbus TCP read request from the units' last received registers, without reaching
 * the bus. The checks run in a fixed order: unit, function, count, online state, then register
 * range. The first check that fails sets the exception, and the answer is returned with its Values
 * left zero.
 */
#include "service/ModbusGatewayAnswer.h"

#include "model/TDeviceList.h"
#include "model/TDeviceNode.h"
#include "model/TUpsInfoTable.h"

namespace {

constexpr std::uint8_t kReadHolding = 3;
constexpr std::uint8_t kReadInput = 4;

// The register numbers a function reads: the address field carries the
// register's 5-digit number minus 1.
bool InTableOf(std::uint8_t function, std::uint32_t firstReg, std::uint32_t count)
{
    // Function 4 reads the 3xxxx table and function 3 the 4xxxx table. Address 40000 with count 2
    // gives registers 40001-40002 and is accepted. Address 39999 gives 40000, which is not above
    // the base, so it is refused.
    const std::uint32_t table = function == kReadInput ? 30000 : 40000;
    return firstReg > table && firstReg + count - 1 < table + 10000;
}

} // namespace

TModbusAnswer AnswerModbusRequest(const TModbusGatewayData &data, const TModbusRequest &request)
{
    TModbusAnswer answer;
    const TDeviceNode *node = data.DeviceList.FindAddr(request.Unit);
    if (node == nullptr || !node->HasBusAddress()) {
        answer.Exception = ModbusException::kGatewayPathUnavailable;
        return answer;
    }
    if (request.Function != kReadHolding && request.Function != kReadInput) {
        answer.Exception = ModbusException::kIllegalFunction;
        return answer;
    }
    if (request.Count < 1 || request.Count > kMaxReadRegisters) {
        answer.Exception = ModbusException::kIllegalDataValue;
        return answer;
    }
    const TUpsInfo &rec = data.UpsInfo[request.Unit];
    if (!data.PortOpened() || rec.LinkState != kLinkOnline || rec.Raw.Empty()) {
        answer.Exception = ModbusException::kGatewayTargetFailed;
        return answer;
    }
    // Widened to 32 bits before adding 1, so an address field of 65535 gives 65536 instead of
    // wrapping to 0.
    const std::uint32_t firstReg = std::uint32_t{request.Address} + 1;
    if (!InTableOf(request.Function, firstReg, request.Count)
        || !rec.Raw.ReadRange(firstReg, request.Count, answer.Values.data()))
        answer.Exception = ModbusException::kIllegalDataAddress;
    return answer;
}
