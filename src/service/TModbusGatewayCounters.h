#pragma once

#include <array>
#include <cstdint>

// What the Modbus TCP gateway has done since the program started; the
// service host keeps them, so they go on counting across a reload.
struct TModbusGatewayCounters {
    std::uint64_t Served = 0;                    // requests answered with registers
    std::array<std::uint64_t, 256> Refused = {}; // requests answered with an exception, by its code
    std::uint64_t ConnectionsAccepted = 0;
    std::uint64_t ConnectionsRefused = 0;        // over the client limit
    std::uint64_t ClientsDropped = 0;            // broke the protocol or a bound, or idle too long
    int Clients = 0;                             // connected now
    std::uint64_t BusyNs = 0;                    // time spent reading requests and answering them
};
