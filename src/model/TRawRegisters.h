#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

// The registers of one unit as it last sent them, 16 bits each and
// unscaled, for those who read the unit through the monitor with the unit's
// own register map (the Modbus TCP gateway). Only the polled blocks are
// kept: input registers 30001-30014, 30021-30038, 30081-30091 and holding
// registers 40001-40029. A register is either read, with the value of the
// latest reply that carried it, or not read at all.
class TRawRegisters {
public:
    struct TBlock {
        std::uint32_t First;
        std::uint32_t Count;
    };
    static constexpr std::array<TBlock, 4> kBlocks = {{{30001, 14}, {30021, 18}, {30081, 11}, {40001, 29}}};
    static constexpr int kSize = 14 + 18 + 11 + 29;

    // The values of a read reply, big-endian words as on the wire, numbered
    // from the request's first register; those outside the blocks are left out.
    void StoreReply(std::uint32_t firstReg, const std::uint8_t *words, int count);
    void Set(std::uint32_t reg, std::uint16_t value);
    // The register is no longer read (its value would be made up).
    void Forget(std::uint32_t reg);
    // Nothing is read any more: the link went down and what came before is
    // no news of the unit.
    void Clear();

    std::optional<std::uint16_t> Value(std::uint32_t reg) const;
    // The `count` registers from `firstReg` into `out` when every one of
    // them is kept and read; false, and `out` untouched, otherwise.
    bool ReadRange(std::uint32_t firstReg, std::uint32_t count, std::uint16_t *out) const;
    bool Empty() const { return FRead.none(); }

    // The slot of a kept register, -1 for any other.
    static int IndexOf(std::uint32_t reg);

private:
    std::array<std::uint16_t, kSize> FValues = {};
    std::bitset<kSize> FRead;
};
