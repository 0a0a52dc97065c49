#pragma once

#include <cstdint>

// What a request to a unit is for, by the block of its status record it
// reads. The engine counts line time by it, the state first pace decides by
// it what goes out next, and the protocol table says which kinds each
// protocol has.
enum class TRequestKind : std::uint8_t {
    Measurement, // voltages, loads, battery
    State,       // operating state and alarms
    Parameters,  // the settings block a unit rarely changes
    Command,     // a queued control or parameter write
    Probe,       // one request to a unit whose link is lost
    Search,      // the equipment search
};
