/*
 * Keeps the polled blocks in one flat array laid out block after block, with a read bit for each
 * slot. Every access goes through IndexOf, so registers outside the blocks are dropped on write
 * and absent on read.
 */
#include "model/TRawRegisters.h"

int TRawRegisters::IndexOf(std::uint32_t reg)
{
    int base = 0;
    for (const TBlock &block : kBlocks) {
        // Slots run on across blocks: 30021 is slot 14, and 40001 is slot 14 + 18 + 11 = 43.
        if (reg >= block.First && reg < block.First + block.Count)
            return base + static_cast<int>(reg - block.First);
        base += static_cast<int>(block.Count);
    }
    return -1;
}

void TRawRegisters::StoreReply(std::uint32_t firstReg, const std::uint8_t *words, int count)
{
    // The high byte comes first, so the bytes 0x01 0x2C store 300.
    for (int i = 0; i < count; ++i)
        Set(firstReg + static_cast<std::uint32_t>(i),
            static_cast<std::uint16_t>((words[2 * i] << 8) | words[2 * i + 1]));
}

void TRawRegisters::Set(std::uint32_t reg, std::uint16_t value)
{
    const int index = IndexOf(reg);
    if (index < 0)
        return;
    FValues[static_cast<std::size_t>(index)] = value;
    FRead.set(static_cast<std::size_t>(index));
}

void TRawRegisters::Forget(std::uint32_t reg)
{
    const int index = IndexOf(reg);
    if (index >= 0)
        FRead.reset(static_cast<std::size_t>(index));
}

void TRawRegisters::Clear()
{
    // Only the read bits go; the stale values stay in the array, but Value no longer returns them.
    FRead.reset();
}

std::optional<std::uint16_t> TRawRegisters::Value(std::uint32_t reg) const
{
    const int index = IndexOf(reg);
    if (index < 0 || !FRead.test(static_cast<std::size_t>(index)))
        return std::nullopt;
    return FValues[static_cast<std::size_t>(index)];
}

bool TRawRegisters::ReadRange(std::uint32_t firstReg, std::uint32_t count, std::uint16_t *out) const
{
    for (std::uint32_t i = 0; i < count; ++i)
        if (!Value(firstReg + i))
            return false;
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = *Value(firstReg + i);
    return true;
}
