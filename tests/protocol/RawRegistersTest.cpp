// The raw registers each unit keeps for the Modbus TCP gateway: the polled
// blocks as the unit sent them under Modbus, the same map from the decoded
// values under the ASCII protocols, and nothing left from before a link loss.
#include "model/TRawRegisters.h"
#include "model/UpsInfoRules.h"
#include "protocol/TMModbus.h"
#include "protocol/TRorizuProtocol.h"
#include "protocol/TYdtV31Protocol.h"
#include "support/AsciiProtocolFixture.h"
#include "support/TempEventLog.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace {

using TRegisters = std::map<std::uint32_t, std::uint16_t>;

// Every register the unit has read, with its value.
TRegisters ReadRegisters(const TRawRegisters &raw)
{
    TRegisters out;
    for (const TRawRegisters::TBlock &block : TRawRegisters::kBlocks)
        for (std::uint32_t reg = block.First; reg < block.First + block.Count; ++reg)
            if (const std::optional<std::uint16_t> value = raw.Value(reg))
                out[reg] = *value;
    return out;
}

TEST(TRawRegistersTest, KeepsOnlyThePolledBlocksAndReadsRangesWhole)
{
    TRawRegisters raw;
    // A reply from 30010 over the gap to 30022: 30015-30020 are no register
    // of the map and are left out.
    std::vector<std::uint8_t> words;
    for (std::uint16_t v = 0; v < 13; ++v) {
        words.push_back(0x80);
        words.push_back(static_cast<std::uint8_t>(v));
    }
    raw.StoreReply(30010, words.data(), 13);
    TRegisters expected;
    for (std::uint32_t reg : {30010u, 30011u, 30012u, 30013u, 30014u})
        expected[reg] = static_cast<std::uint16_t>(0x8000 + reg - 30010);
    expected[30021] = 0x800B;
    expected[30022] = 0x800C;
    EXPECT_EQ(ReadRegisters(raw), expected);

    std::uint16_t out[3] = {1, 2, 3};
    EXPECT_TRUE(raw.ReadRange(30012, 3, out));
    EXPECT_EQ(out[2], 0x8004);
    EXPECT_FALSE(raw.ReadRange(30013, 3, out)) << "30015 is not a register of the map";
    EXPECT_FALSE(raw.ReadRange(30009, 2, out)) << "30009 was never read";
    EXPECT_EQ(out[0], 0x8002) << "a range not read leaves the output alone";

    raw.Set(40029, 7);
    raw.Set(40030, 8);
    EXPECT_EQ(raw.Value(40029), 7);
    EXPECT_EQ(raw.Value(40030), std::nullopt);
    raw.Forget(40029);
    EXPECT_EQ(raw.Value(40029), std::nullopt);
    raw.Clear();
    EXPECT_TRUE(raw.Empty());
}

struct ModbusRawFixture : BusFixture {
    TMModbus Modbus{Context};
    TempEventLog Events;
};

TEST(ModbusRawRegistersTest, RepliesAreKeptAsSentAndForgottenWhenTheLinkIsLost)
{
    ModbusRawFixture f;
    f.AddDevices({1});
    f.Modbus.BuildPoll(1, 1);
    std::vector<std::uint16_t> first(14);
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<std::uint16_t>(0xFFF0 + i); // beyond what the record's fields show
    ASSERT_TRUE(DecodeBlock(f.Modbus, ModbusReadReply(1, 4, first)));
    TUpsInfo &rec = f.UpsInfo[1];
    EXPECT_EQ(rec.Raw.Value(30001), 0xFFF0);
    EXPECT_EQ(rec.Raw.Value(30014), 0xFFFD);
    EXPECT_EQ(rec.Raw.Value(30021), std::nullopt);

    // A reply of another size answers another request: nothing of it is kept.
    rec.LinkState = kLinkOnline;
    f.Modbus.BuildPoll(1, 2); // 30021, 18 registers
    EXPECT_FALSE(DecodeBlock(f.Modbus, ModbusReadReply(1, 4, std::vector<std::uint16_t>(14, 9))));
    EXPECT_EQ(rec.Raw.Value(30021), std::nullopt);
    EXPECT_EQ(rec.Raw.Value(30001), 0xFFF0);

    // Ten transmissions without a reply lose the link and every register.
    for (int i = 0; i < 10; ++i)
        CountTransmission(rec, f.Events.Log);
    ASSERT_EQ(rec.LinkState, kLinkLost);
    EXPECT_TRUE(rec.Raw.Empty());
}

enum : std::uint8_t { Kind1 = 1, Kind2, Kind3, Kind4, Kind5 };

TEST(AsciiRawRegistersTest, YdtV31FillsItsRegistersInTheModbusScaling)
{
    AsciiProtocolFixture<TYdtV31Protocol> f;
    ASSERT_TRUE(f.Answer(Kind1, AsciiInfo(46, {{15, "55F0"}, {19, "5A6E"}, {23, "0001"}, {27, "5622"},
                                               {31, "FFFE"}, {35, "0000"}, {51, "A8C0"}, {55, "1387"}})));
    ASSERT_TRUE(f.Answer(Kind2, AsciiInfo(22, {{19, "04"}, {21, "CC00"}, {25, "C700"}, {29, "0800"}, {33, "3C"}})));
    ASSERT_TRUE(f.Answer(Kind3, AsciiInfo(38, {{33, "8001"}, {37, "8040"}, {41, "0001"}, {45, "0080"}, {49, "FF"}})));
    ASSERT_TRUE(f.Answer(Kind4, AsciiInfo(146, {{95, "0029"}, {99, "0064"}, {103, "0000"}, {143, "0096"},
                                                {147, "00C8"}, {151, "07E9"}, {155, "0001"}})));
    ASSERT_TRUE(f.Answer(Kind5, AsciiInfo(30, {{35, "004B"}, {39, "0058"}})));
    const TRegisters expected = {
        // 220.00 V, 231.50 V, 0.01 V; 220.50 V, 655.34 V, 0; 49.99 Hz
        {30001, 2200}, {30002, 2315}, {30003, 0}, {30011, 2205}, {30012, 6553}, {30013, 0}, {30014, 500},
        {30021, 41}, {30022, 100}, {30023, 0},
        {30033, 15}, {30034, 20}, {30035, 203}, {30036, 0}, // 1.50, 2.00, 20.25 (half away), 0.01 A
        {30037, 88}, {30038, 75},
        {30081, 4}, {30082, 0xCC00}, {30084, 0xC700}, {30085, 0x0800},
        {30086, 0x8001}, {30087, 0x8040}, {30088, 0x0001}, {30089, 0x0080}, {30090, 0x3C}, {30091, 0xFF},
    };
    EXPECT_EQ(ReadRegisters(f.Rec.Raw), expected);
}

TEST(AsciiRawRegistersTest, RorizuFillsVoltagesLoadsAndBackupTimeOnly)
{
    AsciiProtocolFixture<TRorizuProtocol> f;
    f.Rec.OkCnt = TRorizuProtocol::kMinOkCntForItems; // status and alarm items are decoded
    ASSERT_TRUE(f.Answer(Kind1, AsciiInfo(90, {{15, "0000BE43"}, {39, "00805D43"}, {87, "0000D843"},
                                               {95, "00004A42"}})));
    ASSERT_TRUE(f.Answer(Kind2, AsciiInfo(24, {{15, "01"}, {25, "E0"}})));
    ASSERT_TRUE(f.Answer(Kind3, AsciiInfo(130, {{31, "01"}})));
    ASSERT_TRUE(f.Answer(Kind4, AsciiInfo(124, {{113, "00001442"}, {129, "00004A42"}})));
    ASSERT_TRUE(f.Answer(Kind5, AsciiInfo(108, {{113, "00001442"}})));
    const TRegisters expected = {
        {30001, 2194}, {30002, 0}, {30003, 0}, // 380.0 / √3 = 219.39 V
        {30011, 2215}, {30012, 0}, {30013, 0}, {30014, 505},
        {30021, 37}, {30022, 0}, {30023, 51},
        {30038, 37},
    };
    EXPECT_EQ(ReadRegisters(f.Rec.Raw), expected);
}

TEST(AsciiRawRegistersTest, AValueBeyondSixteenBitsLeavesItsRegisterNotRead)
{
    AsciiProtocolFixture<TRorizuProtocol> f;
    // -220.0 V, then 1e6 V.
    ASSERT_TRUE(f.Answer(Kind1, AsciiInfo(90, {{39, "00005CC3"}})));
    EXPECT_EQ(f.Rec.Raw.Value(30011), std::nullopt);
    EXPECT_EQ(f.Rec.Raw.Value(30012), 0);
    ASSERT_TRUE(f.Answer(Kind1, AsciiInfo(90, {{39, "00247449"}})));
    EXPECT_EQ(f.Rec.Raw.Value(30011), std::nullopt);
}

} // namespace
