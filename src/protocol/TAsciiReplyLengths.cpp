#include "protocol/TAsciiReplyLengths.h"

bool TAsciiReplyLengths::TUnit::IsAnotherCommands(std::uint8_t kind, int infoLength) const
{
    const int own = Lengths[kind - 1];
    if (own == infoLength)
        return false;
    for (int other = 0; other < kCommands; ++other) {
        if (other == kind - 1 || Lengths[other] != infoLength)
            continue;
        // A known length of its own that differs tells this reply apart;
        // without one, only a request of the other command that is still
        // owed its reply can have sent it.
        if (own != kUnknown || Unanswered[other])
            return true;
    }
    return false;
}

bool TAsciiReplyLengths::Take(std::uint16_t addr, std::uint8_t kind, int infoLength, bool linkLost)
{
    if (addr >= kAddresses || kind < 1 || kind > kCommands)
        return true;
    TUnit &unit = FUnits[addr];
    if (unit.IsAnotherCommands(kind, infoLength)) {
        if (!linkLost || ++unit.RepeatsWhileLost < kRepeatsToRelearn)
            return false;
        unit = TUnit{};
    }
    unit.Lengths[kind - 1] = infoLength;
    unit.Unanswered[kind - 1] = false;
    unit.RepeatsWhileLost = 0;
    return true;
}

void TAsciiReplyLengths::GivenUp(std::uint16_t addr, std::uint8_t kind)
{
    if (addr < kAddresses && kind >= 1 && kind <= kCommands)
        FUnits[addr].Unanswered[kind - 1] = true;
}
