#pragma once

#include "model/TRequestKind.h"

#include <QtGlobal>

#include <array>
#include <cstdint>

// The facts of one value of the Protocol setting, in one table that every
// user of the number reads instead of decoding it by hand: the engine picks
// its codec and its blocks here, the windows, the NUT server and the
// metrics what a unit on that protocol reports. It sits with the status
// record because most of its facts say which fields of the record a
// protocol fills.
struct TProtocolTraits {
    static constexpr int kPollSteps = 5; // sub-requests 1 to 5 of a visit

    // Which codec builds and decodes the frames.
    enum TCodec : std::uint8_t { YdtV31 = 0, Rorizu = 1, ModbusRtu = 2, kCodecs = 3 };

    quint8 Protocol;
    TCodec Codec;
    const char *Name;          // as the software parameter window lists it
    int ListItem;              // its entry in that list (two values may share one)
    const char *NutName;       // driver.parameter.protocol
    bool Modbus;               // Modbus RTU: commands, parameters, Modbus TCP
    bool ReportsBatteryCharge; // battery charge and battery currents
    bool ReportsMode;          // the status says the operating mode (the sketch map)
    bool ShowsSystemWords;     // the real-time view shows SysState and SysAlarm
    // What each poll sub-request (step 1 to 5) reads.
    std::array<TRequestKind, kPollSteps> Steps;
    // The sub-requests of a unit's state, in the order a state sweep asks
    // them: the alarms before the status where the state is derived from
    // both, so that it is derived from alarms of the same moment.
    std::array<std::uint8_t, 2> StateSteps; // 0: none
    // The sub-request a unit whose link is lost is asked.
    std::uint8_t LostStep;

    bool HasParameters() const;
    int StateStepCount() const { return StateSteps[1] != 0 ? 2 : 1; }
};

// The traits of a Protocol value; null for a value no protocol serves
// (nothing is sent and every block is invalid then).
const TProtocolTraits *ProtocolTraits(quint8 protocol);

// Shorthands for the facts asked most often; an unknown value has none.
bool IsModbusProtocol(quint8 protocol);
// The battery charge is shown unless the protocol is known to lack it.
bool ProtocolReportsBatteryCharge(quint8 protocol);
// The name NUT clients see; empty for an unknown value.
const char *ProtocolNutName(quint8 protocol);

// The names of the software parameter window's protocol list, by entry.
int ProtocolListSize();
const char *ProtocolListName(int item);
// The entry of a Protocol value, -1 for a value the list does not have.
int ProtocolListItem(quint8 protocol);
// The Protocol value an entry saves; -1 for no entry.
int ProtocolOfListItem(int item);
