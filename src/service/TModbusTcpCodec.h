#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

struct _modbus;

// A Modbus TCP request as libmodbus read it.
struct TModbusRequest {
    std::uint8_t Unit = 0;
    std::uint8_t Function = 0;
    std::uint16_t Address = 0; // the first register's number minus 1
    std::uint16_t Count = 0;   // registers to read (function 3 or 4)
};

// libmodbus reads our requests and writes our replies, so the gateway has no
// Modbus codec of its own. libmodbus reads from a socket and waits on it
// with select(), which would stall the engine's event loop on a slow client
// and cannot watch a descriptor above FD_SETSIZE; so the clients' sockets
// stay with Qt, and each whole request is handed to libmodbus over a socket
// pair of our own, where it is always complete and waits for nothing.
class TModbusTcpCodec {
public:
    TModbusTcpCodec();
    ~TModbusTcpCodec();
    TModbusTcpCodec(const TModbusTcpCodec &) = delete;
    TModbusTcpCodec &operator=(const TModbusTcpCodec &) = delete;

    // False, with Problem() saying why, when the pair or libmodbus's context
    // could not be made.
    bool Ready() const { return FContext != nullptr; }
    QString Problem() const { return FProblem; }

    // Hands one whole ADU, as its MBAP header cuts it, to libmodbus. Null
    // when libmodbus finds it malformed, or when it reads a different length
    // for a function it knows than the header claims (the header lied, and
    // nothing after it on the stream can be trusted). A function libmodbus
    // does not know reads as its function code only.
    std::optional<TModbusRequest> Read(QByteArrayView adu);

    // The reply to the request last read: its Count registers from `values`
    // (function 3 or 4 only), or an exception code.
    QByteArray ReplyValues(const std::uint16_t *values);
    QByteArray ReplyException(std::uint8_t code);

private:
    // What libmodbus wrote on its end; nothing stays in the pair.
    QByteArray TakeWritten();
    void DrainTheirs();

    int FOurs = -1;   // where we write requests and read replies
    int FTheirs = -1; // libmodbus's socket
    _modbus *FContext = nullptr;
    std::array<std::uint8_t, 260> FRequest = {};
    int FRequestLength = 0;
    QString FProblem;
};
