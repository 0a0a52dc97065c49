#pragma once

#include <cstdint>
#include <functional>

class TDeviceList;
class TDataLog;
class TEventLog;
class TUpsInfoTable;
struct TCommDebug;
struct TEngineState;
struct TModbusGatewayCounters;
struct TSettings;

// The consoles on the live stream.
struct THttpLiveFigures {
    int Clients = 0;
    std::uint64_t Dropped = 0; // dropped for not taking the stream
};

// What the HTTP side reads, and nothing it could change: the devices and
// their records, the settings, the bus statistics, the event log store,
// (and the data log's write figures), whether the port is open and whether the bus can be reached through it
// (a network port's connection is up; a serial port is reached while open).
struct THttpData {
    const TDeviceList &DeviceList;
    const TUpsInfoTable &UpsInfo;
    const TSettings &Settings;
    const TCommDebug &Debug;
    const TEngineState &Engine;
    const TEventLog &EventLog;
    std::function<bool()> PortOpened;
    std::function<bool()> LinkUp;
    // The data log store, for how writing it goes; null leaves its figures at 0.
    const TDataLog *DataLog = nullptr;
    // Null while the Modbus TCP gateway is not enabled.
    const TModbusGatewayCounters *ModbusGateway = nullptr;
    // Set by the HTTP server itself; empty leaves the figures at 0.
    std::function<THttpLiveFigures()> LiveFigures = {};
};
