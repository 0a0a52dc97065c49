#pragma once

#include <QByteArray>

#include <cstdint>

// What a request is for. The engine counts line time by it, and the state
// first pace decides by it what goes out next.
enum class TRequestKind : std::uint8_t {
    Measurement, // voltages, loads, battery
    State,       // operating state and alarms
    Parameters,  // the settings block a unit rarely changes
    Command,     // a queued control or parameter write
    Probe,       // one request to a unit whose link is lost
    Search,      // the equipment search
};

// One request as the protocol built it: where it goes, its bytes and what
// it asks for. The protocol builds it, the engine sends it; the protocol
// keeps only what it needs to check the reply.
struct TPollRequest {
    std::uint16_t Addr = 0;
    QByteArray Frame; // empty: nothing to send
    TRequestKind Kind = TRequestKind::Measurement;

    bool Empty() const { return Frame.isEmpty(); }
};
