/*
 * Tests ControlCommands: queuing a battery test into a TCommandQueue slot, reading the test-time
 * text, and the keys that number boxes accept. It also drives a BusFixture with one device to
 * check the Modbus write frames TMModbus sends for queued commands, in slot order.
 */
#include "control/ControlCommands.h"

#include "control/DigitKeys.h"
#include "control/ParaSetRules.h"
#include "protocol/TMModbus.h"
#include "support/BusFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlCommandsTest, BatteryTestFillsSlotOneUnderModbusOnly)
{
    // Only protocols 2 and 3 queue the test; 0 and 1 leave slot 1 idle.
    const struct { quint8 protocol; bool queued; } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
    for (const auto &c : cases) {
        TCommandQueue queue;
        queue.Slots[1].RegCount = 7;
        EXPECT_EQ(ControlCommands::QueueTest(queue, c.protocol, 9, 60), c.queued) << int(c.protocol);
        const TUpsCommand &slot = queue.Slots[1];
        // A queued slot is marked pending with 255.
        EXPECT_EQ(slot.Pending, c.queued ? 255 : 0) << int(c.protocol);
        if (!c.queued)
            continue;
        EXPECT_EQ(slot.Addr, 9);
        EXPECT_EQ(slot.FuncCode, 6);
        EXPECT_EQ(slot.StartReg, 20003u);
        EXPECT_EQ(slot.RegCount, 7u); // left as it was
        EXPECT_EQ(queue.ControlValue, 60);
        EXPECT_FALSE(queue.Slots[0].Pending);
    }
}

TEST(ControlCommandsTest, TestTimeKeepsItsLow16Bits)
{
    TCommandQueue queue;
    ControlCommands::QueueTest(queue, 2, 1, 70000);
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(queue.ControlValue, 4464);
    ControlCommands::QueueTest(queue, 2, 1, 40000);
    // 40000 fits in 16 bits and reads back whole as unsigned.
    EXPECT_EQ(static_cast<std::uint16_t>(queue.ControlValue), 40000);
}

TEST(ControlCommandsTest, TestTimeText)
{
    EXPECT_EQ(ControlCommands::TestSeconds(""), std::nullopt);
    EXPECT_EQ(ControlCommands::TestSeconds("60"), 60);
    EXPECT_EQ(ControlCommands::TestSeconds("0"), 0);
    EXPECT_EQ(ControlCommands::TestSeconds("70000"), 70000);
    // Text that is not a whole 32-bit number gives 1, while empty text gives no value.
    EXPECT_EQ(ControlCommands::TestSeconds("12a"), 1);          // pasted non-digit
    EXPECT_EQ(ControlCommands::TestSeconds("99999999999"), 1);  // beyond 32 bits
}

TEST(ControlCommandsTest, NumberBoxesTakeDigitsAndTheEditingKeys)
{
    // 3, 8, 22 and 24 are the control characters Ctrl+C, backspace, Ctrl+V and Ctrl+X. They are
    // allowed whether or not a decimal point is.
    for (char16_t c : {u'0', u'5', u'9', char16_t(3), char16_t(8), char16_t(22), char16_t(24)}) {
        EXPECT_TRUE(DigitKeyAllowed(QChar(c), false)) << int(c);
        EXPECT_TRUE(DigitKeyAllowed(QChar(c), true)) << int(c);
    }
    for (char16_t c : {u'a', u'-', u' ', u',', u'+', char16_t(13), u'\u4e00'})
        EXPECT_FALSE(DigitKeyAllowed(QChar(c), true)) << int(c);
    // The second argument decides whether the decimal point is accepted.
    EXPECT_FALSE(DigitKeyAllowed(u'.', false));
    EXPECT_TRUE(DigitKeyAllowed(u'.', true));
}

// What the Modbus master sends for the queued commands, in slot order.
TEST(ControlCommandsTest, QueuedCommandsGoOutAsWriteFrames)
{
    BusFixture bus;
    bus.AddDevices({1});
    TMModbus modbus(bus.Context);
    auto next = [&] {
        return HexOf(bus.NextRequest(modbus).Frame);
    };

    ControlCommands::QueueTest(bus.CmdQueue, 2, 1, 70000);
    ControlCommands::QueueTest(bus.CmdQueue, 2, 1, 60); // replaces the first
    // Address 1, function 6, register 0x4E22 = 20002 (one below StartReg 20003), value 0x003C =
    // 60, then the CRC.
    EXPECT_EQ(next(), "01 06 4E 22 00 3C 3E F9");

    // The model that wants register 50000 first takes slots 0 and 1, so its
    // parameter write replaces a control command still waiting in slot 1.
    ControlCommands::Queue(bus.CmdQueue, 1, ControlCommands::kRegTurnOff, 1);
    ParaSetRules::QueueWrite(bus.CmdQueue, 2, 1, QStringLiteral("VTR5400"), 40025, 45);
    // Register 0xC34F is 49999, for the register-50000 command, with value 1.
    EXPECT_EQ(next(), "01 06 C3 4F 00 01 45 99");
    const QString paraWrite = next();
    // 0x9C58 is 40024, one below 40025, and 0x002D is the value 45.
    EXPECT_TRUE(paraWrite.startsWith("01 06 9C 58 00 2D")) << paraWrite.toStdString();
    // Both writes have gone out, so no slot is still waiting.
    EXPECT_FALSE(bus.CmdQueue.AnyPending());
}

} // namespace
