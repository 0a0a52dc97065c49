/*
 * Maps NUT variable names onto rows of the model parameter window through ParaSetRules. Each entry
 * names a row, and RegisterOf turns the row into the register the window writes. Reading goes from
 * register to NUT text in ValueIn: a switch bit, a listed word, or the window's number text.
 * Writing goes from NUT text to a register value in Check, then through QueueWrite. Offered
 * filters the table by model name, and Find, WindowWrite and the Check path through EnumValues all
 * depend on that filtered list or on the window's own lists.
 */
#include "service/NutParaVariables.h"

#include "control/ModelNames.h"
#include "control/ParaSetRules.h"
#include "model/TUpsInfo.h"
#include "model/ValueFormat.h"
#include "protocol/ModbusParaMap.h"
#include "protocol/TCommandQueue.h"
#include "service/NutErr.h"

#include <algorithm>
#include <iterator>

namespace NutParaVariables {

namespace {

using K = TKind;

// Passed as the language to RowCaption, so GET DESC is in English whatever language the service is
// set to.
constexpr quint8 kEnglish = 0;
// The status control row carries two switch variables, each owning one bit of the same register.
constexpr int kStatusControlRow = 15;
constexpr int kEodVoltRow = 11;
constexpr int kOperationModeRow = 19;

// Register value to NUT value and back for the rows whose values are
// words: what the window's entries say, in NUT's lower-case style.
struct TWord {
    int Row;
    std::uint16_t Value;
    const char *Word;
};
// Looked up before any number formatting. A row/value pair not listed falls back to the number:
// row 0 value 1 gives "eco", row 0 value 2 gives "2".
constexpr TWord kWords[] = {
    {0, 0, "normal"},
    {0, 1, "eco"},
    {0, 4, "parallel"},
    {kOperationModeRow, 0, "normal"},
    {kOperationModeRow, 2, "frequency-variable"},
};

// NUT names where NUT has one (nominal voltage and frequency, battery
// packs and capacity, the beeper), and names of the same form where it has none.
constexpr TParaVariable kVariables[] = {
    {"ups.workmode", 0, K::Enum},
    {"output.voltage.nominal", 1, K::Enum},
    {"output.frequency.nominal", 2, K::Enum},
    {"input.bypass.frequency.range", 3, K::Enum},
    {"input.bypass.transfer.high", 4, K::Enum},
    {"input.bypass.transfer.low", 5, K::Enum},
    {"output.voltage.trim", 6, K::Enum},
    {"battery.cells", 7, K::Enum},
    {"battery.packs", 8, K::Range},
    {"battery.charger.boost.voltage", 9, K::Enum},
    {"battery.charger.float.voltage", 10, K::Enum},
    {"battery.voltage.cutoff", kEodVoltRow, K::Number},
    {"battery.capacity", 12, K::Range},
    {"battery.charger.current.max", 13, K::Range},
    {"battery.charger.boost.time", 14, K::Range},
    {"ups.beeper.status", kStatusControlRow, K::Enum, ParaSetRules::kBuzzerDisabledBit},
    {"battery.charger.boost.status", kStatusControlRow, K::Enum, ParaSetRules::kBoostChargeDisabledBit},
    {"ups.parallel.count", 16, K::Range},
    {"ups.parallel.redundancy", 17, K::Range},
    {"ups.parallel.id", 18, K::Range},
    {"ups.operation.mode", kOperationModeRow, K::Enum},
};

// A set bit reads as "disabled", because the bits mark a disabled buzzer and a disabled boost
// charge.
const char *const kEnabled = "enabled";
const char *const kDisabled = "disabled";

// Resolves through the window's row table, so the register is the one the window itself writes for
// that row.
std::uint32_t RegisterOf(const TParaVariable &variable)
{
    return ParaSetRules::RowAt(variable.Row)->Reg;
}

// A list row's register value as NUT shows it: in the unit of the window's
// caption, without the unit.
QByteArray ListValueText(int row, std::uint16_t value)
{
    for (const TWord &word : kWords)
        if (word.Row == row && word.Value == value)
            return word.Word;
    switch (row) {
    case 5: return QByteArray::number(static_cast<std::int16_t>(value));
    case 6: return QByteArray::number(static_cast<std::int16_t>(value) / 10.0, 'g', 6);
    case 9:
    case 10: return FormatFixed(value / 100.0, 2).toLatin1();
    default: return QByteArray::number(value);
    }
}

// The whole register, both switch bits together, as Check needs it to keep the other switch.
std::uint16_t PresentRegister(const TParaVariable &variable, const TUpsPara &present)
{
    return ParaRegisterValue(present, RegisterOf(variable));
}

} // namespace

// The operation mode row is kept only for that one model name. Every other row is kept for all
// models, in table order.
std::vector<TParaVariable> Offered(const QString &modelName)
{
    std::vector<TParaVariable> out;
    for (const TParaVariable &variable : kVariables)
        if (variable.Row != kOperationModeRow || modelName == ModelNames::Qmx960ld)
            out.push_back(variable);
    return out;
}

// Matches without regard to case, so "UPS.BEEPER.STATUS" finds ups.beeper.status. Only offered
// variables are searched, so the operation mode on another model gives nothing.
std::optional<TParaVariable> Find(QByteArrayView name, const QString &modelName)
{
    for (const TParaVariable &variable : Offered(modelName))
        if (name.compare(QByteArrayView(variable.Name), Qt::CaseInsensitive) == 0)
            return variable;
    return std::nullopt;
}

// Nothing until the register itself has been received, even though rec.Para already holds a value
// for it.
std::optional<QByteArray> Value(const TParaVariable &variable, const TUpsInfo &rec)
{
    if (!rec.Raw.Value(RegisterOf(variable)))
        return std::nullopt;
    return ValueIn(variable, rec.Para);
}

// Three readings: a switch is its bit; a Range or Number row uses the window's own number text; an
// Enum row goes through ListValueText.
QByteArray ValueIn(const TParaVariable &variable, const TUpsPara &para)
{
    const std::uint16_t value = ParaRegisterValue(para, RegisterOf(variable));
    if (variable.Bit != 0)
        return QByteArray((value & variable.Bit) != 0 ? kDisabled : kEnabled);
    if (variable.Kind != K::Enum)
        return ParaSetRules::NumberText(variable.Row, para).toLatin1();
    return ListValueText(variable.Row, value);
}

// Applies the write to a copy of the present block, then reports each offered variable on that row
// and register with its value after the write.
std::vector<TNamedValue> WindowWrite(int row, std::uint32_t reg, std::uint16_t value, const TUpsPara &present,
                                     const QString &modelName)
{
    TUpsPara after = present;
    ParaSetRules::ApplyWrite(after, reg, value);
    std::vector<TNamedValue> out;
    for (const TParaVariable &variable : Offered(modelName)) {
        // Both must match: a write to another register of the same row names no variable.
        if (variable.Row != row || RegisterOf(variable) != reg)
            continue;
        const QByteArray wanted = ValueIn(variable, after);
        // Of the switches that share a register only those the user changed
        // are written, so a switch changed meanwhile by someone else stays.
        if (variable.Bit != 0 && wanted == ValueIn(variable, present))
            continue;
        out.push_back({variable.Name, wanted});
    }
    return out;
}

// Listed in the window's order for this model and the present voltage level. Check relies on a
// value's position here being the window's entry index.
QByteArrayList EnumValues(const TParaVariable &variable, const TUpsPara &present, const QString &modelName)
{
    if (variable.Kind != K::Enum)
        return {};
    if (variable.Bit != 0)
        return {kEnabled, kDisabled};
    QByteArrayList out;
    for (const std::uint16_t value : ParaSetRules::ListValues(variable.Row, modelName, present.VoltLevel))
        out << ListValueText(variable.Row, value);
    return out;
}

// Enum rows have no bounds. The Number row is in hundredths with two decimals, so a minimum of
// 1050 gives "10.50". Range rows give their raw whole numbers.
std::optional<std::pair<QByteArray, QByteArray>> RangeBounds(const TParaVariable &variable, const TUpsPara &present)
{
    if (variable.Kind == K::Enum)
        return std::nullopt;
    const std::optional<ParaSetRules::TRange> range = ParaSetRules::NumberRange(variable.Row, present);
    if (!range)
        return std::nullopt;
    if (variable.Row == kEodVoltRow)
        return std::pair{FormatFixed(range->Min / 100.0, 2).toLatin1(), FormatFixed(range->Max / 100.0, 2).toLatin1()};
    return std::pair{QByteArray::number(range->Min), QByteArray::number(range->Max)};
}

// The suffix tells apart the two switch variables that share the status control row's caption.
QString Description(const TParaVariable &variable)
{
    const QString caption = ParaSetRules::RowCaption(*ParaSetRules::RowAt(variable.Row), kEnglish);
    if (variable.Bit == ParaSetRules::kBuzzerDisabledBit)
        return caption + QStringLiteral(": buzzer");
    if (variable.Bit == ParaSetRules::kBoostChargeDisabledBit)
        return caption + QStringLiteral(": boost charge");
    return caption;
}

// Reg is set even when an error is returned. Exactly one of the switch settings, Entry or EditText
// is filled, depending on the variable's kind.
TWrite Check(const TParaVariable &variable, QByteArrayView value, const TUpsPara &present, const QString &modelName)
{
    TWrite write;
    write.Reg = RegisterOf(variable);
    ParaSetRules::TInput input;
    if (variable.Bit != 0) {
        // The two switches share one register: the other keeps its setting.
        const std::uint16_t bits = PresentRegister(variable, present);
        // Only the exact lower-case words are taken; "Disabled" is refused.
        const bool disable = value == QByteArrayView(kDisabled);
        if (!disable && value != QByteArrayView(kEnabled)) {
            write.Error = NutErr::kInvalidValue;
            return write;
        }
        // The switch named takes the new setting, and the other keeps its present bit. Enabling
        // the buzzer while boost charge is disabled keeps boost charge disabled.
        const auto setting = [&](std::uint16_t bit) { return bit == variable.Bit ? disable : (bits & bit) != 0; };
        input.BuzzerDisabled = setting(ParaSetRules::kBuzzerDisabledBit);
        input.BoostChargeDisabled = setting(ParaSetRules::kBoostChargeDisabledBit);
    } else if (variable.Kind == K::Enum) {
        // Only what the window lists for this unit; the entry then goes
        // through the window's own check.
        const QByteArrayList values = EnumValues(variable, present, modelName);
        // A value not listed, or spelt differently, gives -1 and is refused without calling the
        // window's check.
        input.Entry = static_cast<int>(values.indexOf(value.toByteArray()));
        if (input.Entry < 0) {
            write.Error = NutErr::kInvalidValue;
            return write;
        }
    } else {
        // Range and Number values are handed over as typed, to be parsed and bounded by the
        // window's validation.
        input.EditText = QString::fromLatin1(value);
    }
    const ParaSetRules::TCheck check = ParaSetRules::Validate(variable.Row, input, present, modelName);
    // Any error bit refuses the write. Value still holds whatever the check produced.
    if (check.Errors != 0)
        write.Error = NutErr::kInvalidValue;
    write.Value = check.Value;
    return write;
}

std::optional<std::uint32_t> QueueWrite(TCommandQueue &queue, quint8 protocol, std::uint8_t addr,
                                        const QString &modelName, const TUpsPara &present, const TWrite &write)
{
    // The read-back takes the slot after those of the writes, so it goes
    // out once they have.
    constexpr int kReadBackSlot = 2;
    constexpr std::uint8_t kReadHolding = 3;
    constexpr std::uint32_t kBlockStart = 40001;
    constexpr std::uint32_t kBlockCount = 28;
    // Must be set before the write is queued, so the write image starts from the unit's present
    // block.
    queue.ParaSetValue = present;
    if (!ParaSetRules::QueueWrite(queue, protocol, addr, modelName, write.Reg, write.Value))
        return std::nullopt;
    // Taken right after the write is queued and before the read-back, so it is the write's ticket.
    // The read-back of 28 holding registers from 40001 then refreshes the stored block.
    const std::uint32_t ticket = queue.LastTicket();
    queue.Queue(kReadBackSlot, addr, kReadHolding, kBlockStart, kBlockCount);
    return ticket;
}

} // namespace NutParaVariables
