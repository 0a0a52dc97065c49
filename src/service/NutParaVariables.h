#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <vector>

class TCommandQueue;
struct TUpsInfo;
struct TUpsPara;

// The parameter block of a Modbus unit as writable NUT variables: one row a
// variable, each standing for one row of the model parameter window, with
// that window's values, bounds and checks, so that NUT's upsrw and the
// HTTP side write what the window would write and nothing else.
namespace NutParaVariables {

// How a client learns which values a variable takes.
enum class TKind {
    Enum,  // LIST ENUM: the window's list of choices
    Range, // LIST RANGE: the window's number box and its bounds
    // A number with decimals: NUT's ranges are whole numbers (upsrw reads
    // "1.20" as 1), so its bounds are only said by LIST RANGE and checked
    // by SET, and GET TYPE calls it a NUMBER.
    Number,
};

struct TParaVariable {
    const char *Name;
    int Row;        // the row of the model parameter window
    TKind Kind;
    std::uint16_t Bit = 0; // the status control bit of a switch, else 0
};

// The variables the model name offers (the operation mode only on the
// model that has it), in the order of the window's rows.
std::vector<TParaVariable> Offered(const QString &modelName);
// The offered variable of that name, matched without regard to case.
std::optional<TParaVariable> Find(QByteArrayView name, const QString &modelName);

// The variable's present value as NUT shows it; nothing while the unit's
// register has not been read (a value of the zeros of start-up is no
// setting of the unit).
std::optional<QByteArray> Value(const TParaVariable &variable, const TUpsInfo &rec);
// The variable's value in a parameter block, read or not.
QByteArray ValueIn(const TParaVariable &variable, const TUpsPara &para);

// What the model parameter window's write of `value` to `reg` (its row
// `row`) is as NUT variables, for a console that writes through orvand:
// the row's variable with its new value, or of the switches row the
// switches whose setting changes. Empty for a row with no variable.
struct TNamedValue {
    QByteArray Name;
    QByteArray Value;
};
std::vector<TNamedValue> WindowWrite(int row, std::uint32_t reg, std::uint16_t value, const TUpsPara &present,
                                     const QString &modelName);

// The values an Enum variable takes, as the window lists them for this unit.
QByteArrayList EnumValues(const TParaVariable &variable, const TUpsPara &present, const QString &modelName);
// The bounds of a Range variable, as NUT values.
std::optional<std::pair<QByteArray, QByteArray>> RangeBounds(const TParaVariable &variable,
                                                             const TUpsPara &present);

// The window's caption of the row in English, for GET DESC.
QString Description(const TParaVariable &variable);

// A write: the register and the value the window would send for this NUT
// value, or the NUT error word when the window would refuse it.
struct TWrite {
    std::uint32_t Reg = 0;
    std::uint16_t Value = 0;
    QByteArray Error; // empty when the value is accepted
};
TWrite Check(const TParaVariable &variable, QByteArrayView value, const TUpsPara &present, const QString &modelName);

// Queues the write as the model parameter window does (the write image
// starts from the unit's present block) and then a read of the block, so
// that the unit's new setting is known at once rather than at its next
// poll. Returns the ticket of the write, or nothing when the protocol
// carries no writes.
std::optional<std::uint32_t> QueueWrite(TCommandQueue &queue, quint8 protocol, std::uint8_t addr,
                                        const QString &modelName, const TUpsPara &present, const TWrite &write);

} // namespace NutParaVariables
