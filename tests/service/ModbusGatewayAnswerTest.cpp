// Which answer the Modbus TCP gateway gives, from the device list, the
// units' links and the registers they sent.
#include "service/ModbusGatewayAnswer.h"

#include "support/BusFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct GatewayAnswerCase {
    const char *name;
    TModbusRequest request;
    std::uint8_t exception;
    std::vector<std::uint16_t> values;
};

TEST(ModbusGatewayAnswerTest, ServesWhatTheUnitSentAndRefusesTheRest)
{
    BusFixture bus;
    bus.AddDevices({17, 3, 9, 4});
    bool portOpened = true;
    // The port check reads portOpened by reference, so setting it to false later changes the
    // answers without rebuilding data.
    const TModbusGatewayData data{bus.DeviceList, bus.UpsInfo, [&] { return portOpened; }};
    TUpsInfo &online = bus.UpsInfo[17];
    online.LinkState = kLinkOnline;
    // Register numbers are stored as listed, while a request's start address is one lower: address
    // 30080 with count 11 reads registers 30081 to 30091.
    for (std::uint32_t reg = 30081; reg <= 30091; ++reg)
        online.Raw.Set(reg, static_cast<std::uint16_t>(0xF000 + reg - 30081));
    online.Raw.Set(30001, 2301);
    for (std::uint32_t reg = 40001; reg <= 40028; ++reg)
        online.Raw.Set(reg, static_cast<std::uint16_t>(reg - 40000));
    bus.UpsInfo[3].LinkState = kLinkError;
    bus.UpsInfo[3].Raw.Set(30001, 1);
    bus.UpsInfo[9].LinkState = kLinkLost;
    // Online but with no registers stored, so any read is answered with kGatewayTargetFailed.
    bus.UpsInfo[4].LinkState = kLinkOnline; // online, but nothing kept (an ASCII reply without registers)
    // Unit 5 has a link and a register but is not in the device list, so it is unreachable.
    bus.UpsInfo[5].LinkState = kLinkOnline; // not listed
    bus.UpsInfo[5].Raw.Set(30001, 1);

    using namespace ModbusException;
    const GatewayAnswerCase cases[] = {
        {"state block", {17, 4, 30080, 11}, 0,
         {0xF000, 0xF001, 0xF002, 0xF003, 0xF004, 0xF005, 0xF006, 0xF007, 0xF008, 0xF009, 0xF00A}},
        {"one register", {17, 4, 30000, 1}, 0, {2301}},
        {"holding registers", {17, 3, 40025, 3}, 0, {26, 27, 28}},
        {"a register never read", {17, 3, 40028, 1}, kIllegalDataAddress, {}},
        {"a range reaching one never read", {17, 4, 30000, 2}, kIllegalDataAddress, {}},
        {"past the state block", {17, 4, 30090, 2}, kIllegalDataAddress, {}},
        {"an input register as holding", {17, 3, 30080, 1}, kIllegalDataAddress, {}},
        {"a holding register as input", {17, 4, 40000, 1}, kIllegalDataAddress, {}},
        {"address 65535", {17, 4, 65535, 1}, kIllegalDataAddress, {}},
        {"no register", {17, 4, 30080, 0}, kIllegalDataValue, {}},
        {"126 registers", {17, 4, 30080, 126}, kIllegalDataValue, {}},
        {"write one register", {17, 6, 40021, 10}, kIllegalFunction, {}},
        {"write registers", {17, 16, 40021, 2}, kIllegalFunction, {}},
        {"write one coil", {17, 5, 0, 0}, kIllegalFunction, {}},
        {"write coils", {17, 15, 0, 2}, kIllegalFunction, {}},
        {"read coils", {17, 1, 0, 1}, kIllegalFunction, {}},
        {"write to a lost unit", {9, 6, 40021, 10}, kIllegalFunction, {}},
        {"link in error", {3, 4, 30000, 1}, kGatewayTargetFailed, {}},
        {"link lost", {9, 4, 30000, 1}, kGatewayTargetFailed, {}},
        {"nothing kept yet", {4, 4, 30000, 1}, kGatewayTargetFailed, {}},
        {"not listed", {5, 4, 30000, 1}, kGatewayPathUnavailable, {}},
        {"unit 0", {0, 4, 30000, 1}, kGatewayPathUnavailable, {}},
        {"unit 255", {255, 4, 30000, 1}, kGatewayPathUnavailable, {}},
        {"write to a unit not listed", {5, 6, 40021, 10}, kGatewayPathUnavailable, {}},
    };
    for (const GatewayAnswerCase &c : cases) {
        const TModbusAnswer answer = AnswerModbusRequest(data, c.request);
        EXPECT_EQ(answer.Exception, c.exception) << c.name;
        if (c.exception == 0) {
            // Only the first Count values are compared; anything past them in Values is ignored.
            EXPECT_EQ(std::vector<std::uint16_t>(answer.Values.begin(), answer.Values.begin() + c.request.Count),
                      c.values)
                << c.name;
        }
    }

    portOpened = false;
    // A closed port fails every unit, even the one whose link state says online.
    EXPECT_EQ(AnswerModbusRequest(data, {17, 4, 30080, 11}).Exception, kGatewayTargetFailed)
        << "nothing is polled while the port is closed";
}

} // namespace
