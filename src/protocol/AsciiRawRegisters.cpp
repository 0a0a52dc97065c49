/*
 * Turns the fields an ASCII reply has just decoded into 16-bit register values.
 * StoreAsciiRegisters picks the table for the protocol version, and Store walks the entries of the
 * reply's command kind, scales and rounds each field, and sets or forgets its register in the
 * record's Raw map. A version matching neither protocol stores nothing.
 */
#include "protocol/AsciiRawRegisters.h"

#include "model/TUpsInfo.h"
#include "protocol/TRorizuProtocol.h"
#include "protocol/TYdtV31Protocol.h"

#include <cmath>

namespace {

// One register a command provides: its value is the decoded field in the
// register's unit (tenths or whole units), rounded half away from zero.
struct TProvided {
    std::uint8_t Kind;
    std::uint32_t Reg;
    double (*Field)(const TUpsInfo &);
    // The multiplier from the field's unit to the register's: 10 for tenths, 1 for whole units.
    double Scale;
};

constexpr double kTenth = 10.0;
constexpr double kWhole = 1.0;

// Voltages, frequency and loads: the same fields under both protocols.
#define PHASES(kind, reg, field, scale)                                           \
    {kind, reg, [](const TUpsInfo &r) { return double(r.field[0]); }, scale},     \
    {kind, reg + 1, [](const TUpsInfo &r) { return double(r.field[1]); }, scale}, \
    {kind, reg + 2, [](const TUpsInfo &r) { return double(r.field[2]); }, scale}
// ONE builds a single entry; PHASES builds three, for registers reg to reg + 2, from elements 0 to
// 2 of an array field.
#define ONE(kind, reg, field, scale) {kind, reg, [](const TUpsInfo &r) { return double(r.field); }, scale}

const TProvided kYdtV31[] = {
    PHASES(1, 30001, InputVolt, kTenth),
    PHASES(1, 30011, OutputVolt, kTenth),
    ONE(1, 30014, OutputFreq, kTenth),
    ONE(2, 30081, UpsStateCode, kWhole),
    ONE(2, 30082, CmmState1, kWhole),
    ONE(2, 30084, InvState1, kWhole),
    ONE(2, 30085, InvState2, kWhole),
    ONE(2, 30090, SysState, kWhole),
    ONE(3, 30086, CmmAlarm1, kWhole),
    ONE(3, 30087, CmmAlarm2, kWhole),
    ONE(3, 30088, InvAlarm1, kWhole),
    ONE(3, 30089, InvAlarm2, kWhole),
    ONE(3, 30091, SysAlarm, kWhole),
    PHASES(4, 30021, LoadPercent, kWhole),
    ONE(4, 30033, PosChargeCurrent, kTenth),
    ONE(4, 30034, NegChargeCurrent, kTenth),
    ONE(4, 30035, PosDischargeCurrent, kTenth),
    ONE(4, 30036, NegDischargeCurrent, kTenth),
    ONE(5, 30037, BattCapacity, kWhole),
    ONE(5, 30038, BattBackupTime, kWhole),
};

const TProvided kRorizu[] = {
    PHASES(1, 30001, InputVolt, kTenth),
    PHASES(1, 30011, OutputVolt, kTenth),
    ONE(1, 30014, OutputFreq, kTenth),
    PHASES(4, 30021, LoadPercent, kWhole),
    ONE(5, 30038, BattBackupTime, kWhole),
};

#undef PHASES
#undef ONE

template <std::size_t N>
void Store(const TProvided (&table)[N], std::uint8_t kind, TUpsInfo &rec)
{
    for (const TProvided &provided : table) {
        if (provided.Kind != kind)
            continue;
        // A field of 229.96 V with scale 10 gives 2299.6, which rounds to 2300; std::round takes
        // halves away from zero.
        const double value = std::round(provided.Field(rec) * provided.Scale);
        // A negative, NaN or over-large value forgets the register rather than leaving an earlier
        // value in it.
        if (std::isfinite(value) && value >= 0 && value <= 65535)
            rec.Raw.Set(provided.Reg, static_cast<std::uint16_t>(value));
        else
            rec.Raw.Forget(provided.Reg);
    }
}

} // namespace

void StoreAsciiRegisters(std::uint8_t version, std::uint8_t kind, TUpsInfo *rec)
{
    // No record, as for an address beyond the table, means nothing to store.
    if (rec == nullptr)
        return;
    if (version == TYdtV31Protocol::kVersion)
        Store(kYdtV31, kind, *rec);
    else if (version == TRorizuProtocol::kVersion)
        Store(kRorizu, kind, *rec);
}
