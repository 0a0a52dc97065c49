/*
 * Uses libmodbus as the parser and reply writer for Modbus TCP without letting it touch a client's
 * socket. The constructor makes a non-blocking Unix socket pair and gives one end to a libmodbus
 * TCP context. Read writes one whole ADU into our end, lets modbus_receive read it from the other,
 * checks the parsed length against the ADU and keeps the raw request in FRequest. ReplyValues and
 * ReplyException then make libmodbus write its reply to its end, and TakeWritten collects the
 * reply from ours. Each Read first resets FRequestLength, so a reply is possible only after a
 * successful Read and always refers to the last one.
 */
#include "service/TModbusTcpCodec.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The function codes whose requests libmodbus cuts by their own fields;
// for any other it reads the function code and stops.
bool FramedByLibmodbus(std::uint8_t function)
{
    switch (function) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
    case MODBUS_FC_WRITE_SINGLE_COIL:
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
    case MODBUS_FC_MASK_WRITE_REGISTER:
    case MODBUS_FC_WRITE_AND_READ_REGISTERS: return true;
    default: return false;
    }
}

bool SetNonBlocking(int fd)
{
    // The existing flags are kept and only O_NONBLOCK is added.
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Transaction identifier, protocol identifier and length take two bytes each and the unit
// identifier one, so the function code is at offset 7.
constexpr int kHeaderLength = 7; // MBAP header with the unit identifier

} // namespace

TModbusTcpCodec::TModbusTcpCodec()
{
    int pair[2] = {-1, -1};
    // SOCK_CLOEXEC keeps the pair out of any process this one starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        FProblem = QStringLiteral("cannot make a socket pair: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    FOurs = pair[0];
    FTheirs = pair[1];
    // With FContext left null, Ready() stays false and Problem() gives this reason.
    if (FTheirs >= FD_SETSIZE) {
        FProblem = QStringLiteral("too many open files for libmodbus's select()");
        return;
    }
    if (!SetNonBlocking(FOurs) || !SetNonBlocking(FTheirs)) {
        FProblem = QStringLiteral("cannot make the socket pair non-blocking");
        return;
    }
    // No connection is made with this address: the context supplies only TCP framing, and its
    // socket is replaced just below.
    modbus_t *context = modbus_new_tcp("127.0.0.1", MODBUS_TCP_DEFAULT_PORT);
    if (context == nullptr) {
        FProblem = QStringLiteral("libmodbus cannot make a context");
        return;
    }
    modbus_set_socket(context, FTheirs);
    // The whole request is in the pair before libmodbus reads it: a byte it
    // still waits for is a byte the header did not announce.
    modbus_set_indication_timeout(context, 0, 1);
    modbus_set_byte_timeout(context, 0, 1);
    // With no error recovery, a malformed request only makes the libmodbus call fail; libmodbus
    // does not reconnect or flush the socket.
    modbus_set_error_recovery(context, MODBUS_ERROR_RECOVERY_NONE);
    FContext = context;
}

TModbusTcpCodec::~TModbusTcpCodec()
{
    if (FContext != nullptr)
        modbus_free(FContext); // does not close the socket set
    if (FOurs >= 0)
        ::close(FOurs);
    if (FTheirs >= 0)
        ::close(FTheirs);
}

std::optional<TModbusRequest> TModbusTcpCodec::Read(QByteArrayView adu)
{
    // Reset before any check, so a failed Read also makes the reply calls return empty.
    FRequestLength = 0;
    // An ADU must hold more than the header, so that a function code is present, and must fit in
    // FRequest.
    if (!Ready() || adu.size() <= kHeaderLength || adu.size() > qsizetype(FRequest.size()))
        return std::nullopt;
    if (::send(FOurs, adu.data(), static_cast<size_t>(adu.size()), MSG_NOSIGNAL) != adu.size()) {
        // A partial send may have left bytes on libmodbus's end; draining them keeps the next Read
        // from seeing them.
        DrainTheirs();
        return std::nullopt;
    }
    const int length = modbus_receive(FContext, FRequest.data());
    // Whatever libmodbus did not read, such as the body of a function it does not know, is
    // discarded, so nothing stays in the pair.
    DrainTheirs();
    const std::uint8_t function = length > kHeaderLength ? FRequest[kHeaderLength] : 0;
    // A function code of zero is invalid and one with the high bit set is an exception reply,
    // neither of which is a request.
    if (length <= kHeaderLength || function == 0 || function >= 0x80)
        return std::nullopt;
    // Example: a read of holding registers is 12 bytes (7 header, 1 function, 2 address, 2 count),
    // so libmodbus must return 12. For a function it does not frame, it returns 8, the header and
    // the function code.
    if (FramedByLibmodbus(function) ? length != adu.size() : length != kHeaderLength + 1)
        return std::nullopt;
    FRequestLength = length;
    TModbusRequest request;
    // The unit identifier is the last header byte.
    request.Unit = FRequest[kHeaderLength - 1];
    request.Function = function;
    if (FramedByLibmodbus(function)) {
        // Address and count are big-endian 16-bit fields right after the function code.
        request.Address = static_cast<std::uint16_t>((FRequest[kHeaderLength + 1] << 8) | FRequest[kHeaderLength + 2]);
        request.Count = static_cast<std::uint16_t>((FRequest[kHeaderLength + 3] << 8) | FRequest[kHeaderLength + 4]);
    }
    return request;
}

QByteArray TModbusTcpCodec::ReplyValues(const std::uint16_t *values)
{
    if (FRequestLength == 0)
        return {};
    const std::uint8_t function = FRequest[kHeaderLength];
    modbus_mapping_t mapping = {};
    // Address and count are taken again from the raw request, which is what libmodbus checks the
    // mapping against.
    const int address = (FRequest[kHeaderLength + 1] << 8) | FRequest[kHeaderLength + 2];
    const int count = (FRequest[kHeaderLength + 3] << 8) | FRequest[kHeaderLength + 4];
    // The mapping is exactly the registers asked; libmodbus only copies them.
    auto *table = const_cast<std::uint16_t *>(values);
    // The mapping starts at the requested address and holds exactly count registers, so
    // libmodbus's range check passes. Example: address 100 and count 2 map values[0] to register
    // 100 and values[1] to register 101.
    if (function == MODBUS_FC_READ_INPUT_REGISTERS) {
        mapping.start_input_registers = address;
        mapping.nb_input_registers = count;
        mapping.tab_input_registers = table;
    } else if (function == MODBUS_FC_READ_HOLDING_REGISTERS) {
        mapping.start_registers = address;
        mapping.nb_registers = count;
        mapping.tab_registers = table;
    } else {
        // Only the two register reads are answered with values; any other function gives an empty
        // reply.
        return {};
    }
    if (modbus_reply(FContext, FRequest.data(), FRequestLength, &mapping) < 0)
        return {};
    return TakeWritten();
}

QByteArray TModbusTcpCodec::ReplyException(std::uint8_t code)
{
    if (FRequestLength == 0 || modbus_reply_exception(FContext, FRequest.data(), code) < 0)
        return {};
    return TakeWritten();
}

QByteArray TModbusTcpCodec::TakeWritten()
{
    QByteArray out;
    char buffer[512];
    for (;;) {
        // The loop ends when the non-blocking recv finds nothing more (n is zero or negative) and
        // returns all the bytes libmodbus wrote for one reply.
        const ssize_t n = ::recv(FOurs, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

void TModbusTcpCodec::DrainTheirs()
{
    char buffer[512];
    // Discards anything left on libmodbus's end so that the next request starts on an empty
    // socket.
    while (::recv(FTheirs, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}
