#pragma once

#include <cstdint>

// What the polling engine needs of the equipment search. The search
// window's model implements it; the engine asks it at each request it
// builds and keeps its own SearchMode for the view.
class TSearchCursor {
public:
    virtual ~TSearchCursor() = default;

    // Whether the search runs: its probes go before every other request.
    virtual bool Searching() const = 0;

    // Returns the next address to probe. Shall stop the search (Searching
    // false) when that address lies beyond the end of the range; the engine
    // then sends nothing in that step.
    virtual std::uint8_t NextSearchAddr() = 0;

    // Records an address whose probe was answered validly. Called once per
    // valid reply, after the engine has processed it like any other.
    virtual void AddressFound(std::uint8_t addr) = 0;
};
