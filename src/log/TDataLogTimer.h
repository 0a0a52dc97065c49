#pragma once

#include "log/DateTime.h"

#include <cstdint>

class TDataLog;
class TDeviceList;
class TUpsInfoTable;

// When the data log takes its records: on a tick of the engine's timer, once
// RecInterval (tenths of a second) div 10 whole seconds have passed since
// the last run, one record per online device, in device list order.
class TDataLogTimer {
public:
    TDataLogTimer(TDataLog &dataLog, const TDeviceList &devices, TUpsInfoTable &records);

    // One tick at `now`; recInterval 0 keeps the log off.
    void Tick(TDateTime now, std::int32_t recInterval);
    // One data log record per online device, in device list order.
    void WriteDataLog(TDateTime time);

    TDateTime LastLogTime = 0;
    std::int32_t LogElapsed = 0; // whole seconds since the last run, as of the last tick

private:
    TDataLog &FDataLog;
    const TDeviceList &FDevices;
    TUpsInfoTable &FRecords;
};
