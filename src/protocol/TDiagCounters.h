#pragma once

#include <array>
#include <cstdint>

// Twenty diagnostic values written by the timers and shown by the Trace
// window (its codes 300 to 319 are the entries by number). Each timer
// writes its interval and counts its ticks in the entries named here; the
// others stay 0.
struct TDiagCounters {
    static constexpr int Count = 20;

    enum TEntry : int {
        MainInterval = 0,    // the main window's timer, ms
        EngineInterval = 1,  // the polling engine's timer, ms
        UserSetInterval = 3, // the user settings window's timer, ms
        MainTicks = 10,
        EngineTicks = 11,
        UserSetTicks = 13,
        ViewRefreshes = 16, // status passes that refreshed the views
    };
    std::array<std::int32_t, Count> Entries{};

    std::int32_t &operator[](int index) { return Entries.at(static_cast<std::size_t>(index)); }
    std::int32_t operator[](int index) const { return Entries.at(static_cast<std::size_t>(index)); }
    void Clear() { Entries.fill(0); }
};
