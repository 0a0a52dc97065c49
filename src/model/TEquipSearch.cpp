/*
 * Keeps the search's range, progress and found addresses, and calls Changed after each change.
 * After StartSearch, the engine's calls to NextSearchAddr hand out the start, then each next
 * address, until one past the end stops the search and marks it completed.
 */
#include "model/TEquipSearch.h"

#include <algorithm>

void TEquipSearch::SetStartAddr(int addr)
{
    // The two setters keep 1 <= start <= end <= 252; with the end at 16, a start of 30 becomes 16.
    FStart = std::clamp(addr, kFirstAddr, FEnd);
}

void TEquipSearch::SetEndAddr(int addr)
{
    FEnd = std::clamp(addr, FStart, kLastAddr);
}

void TEquipSearch::StartSearch()
{
    FSearching = true;
    FCurAddr = static_cast<std::uint8_t>(FStart - 1);
    FFound.clear();
    FCompleted = false;
    NotifyChanged();
}

void TEquipSearch::StopSearch()
{
    FSearching = false;
    NotifyChanged();
}

void TEquipSearch::ToggleSearch()
{
    if (Searching())
        StopSearch();
    else
        StartSearch();
}

std::uint8_t TEquipSearch::NextSearchAddr()
{
    // The end is read at every step, so narrowing the range while a search
    // runs takes effect at once. CurAddr stays within 0..253.
    ++FCurAddr;
    if (FCurAddr > FEnd) {
        FSearching = false;
        FCompleted = true;
    }
    NotifyChanged();
    return FCurAddr;
}

void TEquipSearch::AddressFound(std::uint8_t addr)
{
    const auto at = std::lower_bound(FFound.begin(), FFound.end(), addr);
    if (at != FFound.end() && *at == addr)
        return;
    FFound.insert(at, addr);
    NotifyChanged();
}

void TEquipSearch::NotifyChanged()
{
    if (Changed)
        Changed();
}
