#pragma once

#include "model/TRequestKind.h"

#include <QByteArray>

#include <cstdint>

// One request as the protocol built it: where it goes, its bytes and what
// it asks for. The protocol builds it, the engine sends it; the protocol
// keeps only what it needs to check the reply.
struct TPollRequest {
    std::uint16_t Addr = 0;
    QByteArray Frame; // empty: nothing to send
    TRequestKind Kind = TRequestKind::Measurement;

    bool Empty() const { return Frame.isEmpty(); }
};
