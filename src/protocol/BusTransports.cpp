/*
 * Picks a port's transport from its name: a serial name gets TComm, a raw TCP address a raw
 * transport, and a Modbus TCP address a Modbus TCP transport, which only a Modbus protocol may
 * use.
 */
#include "protocol/BusTransports.h"

#include "app/TPortInfo.h"
#include "model/TProtocolTraits.h"
#include "serial/ComPortName.h"
#include "serial/ECommsError.h"
#include "serial/TComm.h"
#include "serial/TNetworkTransport.h"

std::unique_ptr<TBusTransport> MakeBusTransport(const TPortInfo &port)
{
    if (!IsNetworkPortName(port.ComName))
        return std::make_unique<TComm>();
    QString error;
    const std::optional<TNetworkAddress> address = ParseNetworkPortName(port.ComName, &error);
    // A network name that does not parse throws with the parser's message.
    if (!address)
        throw ECommsError(error.toStdString());
    if (address->Kind == TNetworkKind::RawTcp)
        return std::make_unique<TRawTcpTransport>();
    if (!IsModbusProtocol(port.Protocol))
        throw ECommsError("Modbus TCP carries the Modbus protocol only: choose Modbus as the protocol, "
                          "or reach the bus through tcp://HOST:PORT");
    return std::make_unique<TModbusTcpTransport>();
}
