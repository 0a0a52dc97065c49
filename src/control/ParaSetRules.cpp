/*
 * Holds the rules of the parameter rows of a UPS unit: each row's captions, register and editor,
 * the list entries offered and the number ranges accepted. These depend on the model name and on
 * the unit's present parameters. Rows, Choices and NumberText fill the editor from a TUpsPara.
 * Validate turns what the user picked or typed into a register value, or into a message and a
 * field to focus. QueueWrite then stores the value in the queue's parameter image and queues the
 * write when control commands are shown for the protocol.
 */
#include "control/ParaSetRules.h"

#include "app/MainCommandRules.h"
#include "control/ControlCommands.h"
#include "control/ModelNames.h"
#include "model/TUpsInfo.h"
#include "model/TextLanguage.h"
#include "model/ValueFormat.h"
#include "protocol/ModbusParaMap.h"
#include "protocol/TCommandQueue.h"

#include <algorithm>
#include <cmath>

namespace ParaSetRules {

namespace {

using E = TEditor;

// Each row with the name its error message gives it.
struct TRowDef {
    TRow Row;
    // Used in the refusal message; not always the same text as the English caption.
    const char *MessageName;
};

// A row's Index must equal its position in this table, because RowAt and Validate look rows up by
// position. The rows follow their indices, not their register numbers.
const TRowDef kRows[] = {
    {{0, "工作模式", "Work Mode", 40004, E::List}, "Work Mode"},
    {{1, "系统电压等级(V)", "System Voltage Level(V)", 40005, E::List}, "System Voltage Level"},
    {{2, "输出频率等级(HZ)", "System Frequency Level(Hz)", 40006, E::List}, "System Frequence Level"},
    {{3, "旁路频率跟踪范围(%)", "Bypass Frequency Range(%)", 40011, E::List}, "Bypass Frequence Range"},
    {{4, "旁路电压保护范围上限(%)", "Bypass Volt Upper Limit(%)", 40012, E::List}, "Bypass Volt Upper Limit"},
    {{5, "旁路电压保护范围下限(%)", "Bypass Volt lower Limit(%)", 40013, E::List}, "Bypass Volt lower Limit"},
    {{6, "逆变输出电压微调(%)", "Invert-Volt adjustment(%)", 40014, E::List}, "Invert-Volt adjustment"},
    {{7, "电池节数", "Battery Number", 40015, E::List}, "Battery Num"},
    {{8, "电池并联组数", "Battery Group", 40017, E::Number}, "Battery Group"},
    {{9, "均充电压上限(V/Cell)", "Boost upper limit Volt(V/Cell)", 40018, E::List}, "Boost upper limit Volt"},
    {{10, "浮充电压基准(V/Cell)", "Float base Volt(V/Cell)", 40019, E::List}, "Float base Volt"},
    {{11, "EOD电压(V/Cell)", "EOD Volt(V/Cell)", 40020, E::Number}, "EOD Volt"},
    {{12, "单节电池容量(AH)", "Single Battery Capability(AH)", 40021, E::Number}, "Single Battery Capability"},
    {{13, "最大充电电流(A)", "Max Charge current(A)", 40023, E::Number}, "Max Charge current"},
    {{14, "均充持续时间（分钟）", "Boost Last Time(Min)", 40025, E::Number}, "Boost Last Time"},
    {{15, "状态控制位", "Staus Control", 40027, E::Switches}, "Staus Control"},
    {{16, "系统并机总台数", "Parallel Amount", 40007, E::Number}, "Parallel Amount"},
    {{17, "并机冗余台数", "Parallel Redundancy", 40008, E::Number}, "Parallel Redundancy"},
    {{18, "并机系统ID", "Parallel ID", 40002, E::Number}, "Parallel ID"},
    {{19, "操作模式", "Operation Mode", 40029, E::List}, "Operation Mode"},
};
constexpr int kOperationModeRow = 19;

} // namespace

// Rows 4 and 5 offer fewer entries on units of a higher voltage level.
std::vector<std::uint16_t> ListValues(int row, const QString &modelName, int voltLevel)
{
    // The model name picks the voltage list of row 1, the shorter lower-limit list of row 5 and
    // the single battery entry of row 7.
    const bool qmx480 = modelName == ModelNames::Qmx480;
    switch (row) {
    case 0: return {0, 1, 4};
    case 1: return qmx480 ? std::vector<std::uint16_t>{110, 115, 120, 127} : std::vector<std::uint16_t>{220, 230, 240};
    case 2: return {50, 60};
    case 3: return {1, 2, 4, 5, 10};
    // A voltage level of 220 or less offers four entries, 230 offers three, and any other level
    // offers two.
    case 4:
        if (voltLevel <= 220)
            return {10, 15, 20, 25};
        if (voltLevel == 230)
            return {10, 15, 20};
        return {10, 15};
    // EntryText shows these values as signed 16-bit percentages, so each one reads as a negative
    // percentage.
    case 5:
        if (voltLevel <= 127 || qmx480)
            return {65491, 65506, 65516, 65526};
        return {65491, 65506, 65516};
    case 6: return {0, 10, 20, 30, 40, 50};
    // The entries rise in steps of two, which lets PresentEntry find a unit's entry by arithmetic
    // on its cell count.
    case 7:
        if (modelName == ModelNames::Rnb6800)
            return {16, 18, 20};
        if (qmx480)
            return {24};
        return {26, 28, 30, 32, 34, 36, 38, 40};
    case 9: return {230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240};
    case 10: return {220, 221, 222, 223, 224, 225, 226, 227, 228, 229};
    case kOperationModeRow: return {0, 2};
    default: return {};
    }
}

// List rows have no range. Row 11 is checked by ValidateEodVolt instead of by its range here.
std::optional<TRange> NumberRange(int row, const TUpsPara &present)
{
    switch (row) {
    case 8: return TRange{1, 8};
    case 11: return TRange{120, 190};
    case 12: return TRange{1, 2000};
    // At most a quarter of the total capacity: 100 Ah in 2 groups gives 200 / 4 = 50. The product
    // is taken in 32 bits before the division.
    case 13: return TRange{0, static_cast<std::uint16_t>(std::uint32_t(present.BattAh) * present.BattGroups / 4)};
    case 14: return TRange{0, 600};
    // An 8-bit register: a larger count would arrive as its low byte.
    case 16: return TRange{0, 0xFF};
    // Fewer spare units than units, or none.
    case 17: return TRange{0, std::max(0, present.ParallelCount - 1)};
    case 18: return TRange{1, 14};
    default: return std::nullopt;
    }
}

namespace {

// Only the operation mode row depends on the language; every other entry reads the same in both.
QString EntryText(int row, std::uint16_t value, quint8 language)
{
    switch (row) {
    // Any value other than 0 and 1 reads as Parallel; the list offers 4 for it.
    case 0: return value == 0 ? QStringLiteral("Normal") : value == 1 ? QStringLiteral("ECO") : QStringLiteral("Parallel");
    case 1: return QString::number(value) + u'V';
    case 2: return QString::number(value) + QStringLiteral("Hz");
    case 5: return QString::number(static_cast<std::int16_t>(value)) + u'%';
    // Row 6 values are divided by ten for display, so 30 reads 3%.
    case 6: return QString::number(value / 10) + u'%';
    case 7: return QString::number(value);
    case 9:
    case 10: return FormatFixed(value / 100.0, 2);
    case kOperationModeRow: {
        const bool zh = IsChineseLanguage(language);
        return value == 0 ? LanguageText(zh, "普通模式", "Normal") : LanguageText(zh, "变频模式", "Freq Variable");
    }
    default: return QString::number(value) + u'%';
    }
}

int IndexOf(const std::vector<std::uint16_t> &values, std::uint16_t value)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == value)
            return static_cast<int>(i);
    return -1;
}

// The entry the unit's present value picks; may lie beyond the entries
// offered, which the caller treats as none.
int PresentEntry(int row, const TUpsPara &present, const QString &modelName,
                 const std::vector<std::uint16_t> &values)
{
    switch (row) {
    case 0: return IndexOf(values, static_cast<std::uint16_t>(present.WorkMode));
    case 1: return IndexOf(values, present.VoltLevel);
    case 2: return IndexOf(values, present.FreqLevel);
    case 3: return IndexOf(values, present.BypassFreqRange);
    case 4: {
        const int v = present.BypassVoltMax;
        // Matched by band rather than by equality. 12 picks entry 1 (15), 21 to 24 pick none, and
        // anything above 24 picks entry 3, which Choices drops when fewer than four entries are
        // offered.
        return v <= 10 ? 0 : v <= 15 ? 1 : v <= 20 ? 2 : v <= 24 ? -1 : 3;
    }
    case 5: return IndexOf(values, static_cast<std::uint16_t>(present.BypassVoltMin));
    // A trim of 25 picks entry 2 (20); anything from 50 up picks the last entry.
    case 6: return present.InvVoltTrim <= 9 ? 0 : std::min(present.InvVoltTrim / 10, 5);
    // With 18 cells, 9 - 8 gives entry 1 (18). On other models, 32 cells give 16 - 13, entry 3
    // (32). A count outside the list gives an entry that Choices treats as none.
    case 7:
        if (modelName == ModelNames::Rnb6800)
            return present.BattCells / 2 - 8;
        if (modelName == ModelNames::Qmx480)
            return 0;
        return present.BattCells / 2 - 13;
    case 9: return present.BoostVolt >= 230 && present.BoostVolt <= 240 ? present.BoostVolt - 230 : -1;
    case 10: return present.FloatVolt >= 220 && present.FloatVolt <= 229 ? present.FloatVolt - 220 : -1;
    case kOperationModeRow: return present.OperationMode == 0 ? 0 : present.OperationMode == 2 ? 1 : -1;
    default: return -1;
    }
}

// The number box as a register value: a whole number of 0 to 65535, else
// nothing. Text that is no such number is refused rather than written as
// 0 or as its low 16 bits, which would send the unit a value nobody typed.
std::optional<std::uint16_t> BoxNumber(const QString &text)
{
    bool ok = false;
    const uint n = text.trimmed().toUInt(&ok, 10);
    // " 12 " is taken as 12, while "70000", "-1" and "1.5" are refused.
    if (!ok || n > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(n);
}

// Errors counts one refusal. Focus names the field to return to, and EditText, when given,
// replaces the text in the box.
TCheck Refused(const TRowDef &def, TFocus focus, std::optional<QString> editText = std::nullopt)
{
    TCheck check;
    check.Errors = 1;
    check.Message = QStringLiteral("[%1] value is invalid").arg(QLatin1String(def.MessageName));
    check.Focus = focus;
    check.EditText = std::move(editText);
    return check;
}

TCheck Accepted(std::uint16_t value, std::optional<QString> editText = std::nullopt)
{
    TCheck check;
    check.Value = value;
    check.EditText = std::move(editText);
    return check;
}

// On a Qmx480, row 7 takes any input and writes 24.
TCheck ValidateList(const TRowDef &def, const TInput &input, const QString &modelName)
{
    const int row = def.Row.Index;
    if (row == 7 && modelName == ModelNames::Qmx480)
        return Accepted(24); // the only battery this model takes
    // Voltage level 0 is passed, so rows 4 and 5 are checked against their four-entry lists
    // whatever the unit's level.
    const std::vector<std::uint16_t> values = ListValues(row, modelName, 0);
    if (input.Entry < 0 || input.Entry >= static_cast<int>(values.size()))
        return Refused(def, TFocus::List);
    return Accepted(values[static_cast<std::size_t>(input.Entry)]);
}

TCheck ValidateEodVolt(const TRowDef &def, const QString &text)
{
    bool ok = false;
    double volts = text.trimmed().toDouble(&ok);
    // toDouble takes "nan" and "inf" for numbers; neither is a voltage, and
    // NaN would pass any range check written as two comparisons.
    if (!ok || !std::isfinite(volts))
        volts = 0;
    // An empty box, or a value outside 1.2 to 1.9, is refused and the box is reset to 1.80.
    if (text.isEmpty() || volts < 1.2 || volts > 1.9)
        return Refused(def, TFocus::Edit, QStringLiteral("1.80"));
    // Hundredths are kept and any finer digits are cut off: 1.8 gives 180, shown back as 1.80.
    const auto value = static_cast<std::uint16_t>(std::trunc(volts * 100));
    return Accepted(value, FormatFixed(value / 100.0, 2));
}

TCheck ValidateNumber(const TRowDef &def, const QString &text, const TUpsPara &present)
{
    const int row = def.Row.Index;
    if (row == 11)
        return ValidateEodVolt(def, text);
    const std::optional<TRange> range = NumberRange(row, present);
    // Text that is no number and a number outside the row's range are refused alike.
    const std::optional<std::uint16_t> number = BoxNumber(text);
    if (range && number && *number >= range->Min && *number <= range->Max)
        return Accepted(*number);
    // Some rows put a value the unit takes back into the box.
    switch (row) {
    case 13:
    // Rows 13 and 17 always have a range, so range->Max exists here. The box is reset to the
    // largest value the unit allows.
    case 17: return Refused(def, TFocus::Edit, QString::number(range->Max));
    case 14: return Refused(def, TFocus::Edit, QStringLiteral("30"));
    default: return Refused(def, TFocus::Edit);
    }
}

} // namespace

// The operation mode row is the last in kRows. Leaving it out therefore moves no other row from
// its position.
std::vector<TRow> Rows(const QString &modelName)
{
    std::vector<TRow> rows;
    for (const TRowDef &def : kRows)
        if (def.Row.Index != kOperationModeRow || modelName == ModelNames::Qmx960ld)
            rows.push_back(def.Row);
    return rows;
}

std::optional<TRow> RowAt(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kRows)))
        return std::nullopt;
    return kRows[index].Row;
}

QString RowCaption(const TRow &row, quint8 language)
{
    return LanguageText(IsChineseLanguage(language), row.Chinese, row.English);
}

// The unit's present voltage level picks the entries of rows 4 and 5. Selected is -1 when the
// present value matches none of the entries shown.
TChoices Choices(int row, const TUpsPara &present, const QString &modelName, quint8 language)
{
    const std::vector<std::uint16_t> values = ListValues(row, modelName, present.VoltLevel);
    TChoices choices;
    for (std::uint16_t value : values)
        choices.Entries << EntryText(row, value, language);
    const int entry = PresentEntry(row, present, modelName, values);
    choices.Selected = entry >= 0 && entry < choices.Entries.size() ? entry : -1;
    return choices;
}

QString NumberText(int row, const TUpsPara &present)
{
    switch (row) {
    case 8: return QString::number(present.BattGroups);
    case 11: return FormatFixed(present.EodVolt / 100.0, 2);
    case 12: return QString::number(present.BattAh);
    case 13: return QString::number(present.MaxChargeCurrent);
    case 14: return QString::number(present.BoostTime);
    case 16: return QString::number(present.ParallelCount);
    case 17: return QString::number(present.RedundancyCount);
    case 18: return QString::number(present.ParallelId);
    default: return QString();
    }
}

// A row outside the table, or one with no editor, gives a default TCheck. List rows read
// input.Entry, number rows read input.EditText, and the switch row reads the two check flags.
TCheck Validate(int row, const TInput &input, const TUpsPara &present, const QString &modelName)
{
    if (row < 0 || row >= static_cast<int>(std::size(kRows)))
        return TCheck{};
    const TRowDef &def = kRows[row];
    switch (def.Row.Editor) {
    case E::List:
        return ValidateList(def, input, modelName);
    case E::Number:
        return ValidateNumber(def, input.EditText, present);
    case E::Switches:
        // Only the two flag bits can be set; every other bit of the written value is 0.
        return Accepted(static_cast<std::uint16_t>((input.BuzzerDisabled ? kBuzzerDisabledBit : 0)
                                                   | (input.BoostChargeDisabled ? kBoostChargeDisabledBit : 0)));
    case E::None:
        break;
    }
    return TCheck{};
}

void ApplyWrite(TUpsPara &image, std::uint32_t reg, std::uint16_t value)
{
    StoreParaRegister(image, reg, value);
    if (reg == 40004)
        image.WorkMode = static_cast<std::int16_t>(value);
}

bool QueueWrite(TCommandQueue &queue, quint8 protocol, std::uint8_t addr, const QString &modelName,
                std::uint32_t reg, std::uint16_t value)
{
    // The image takes the value before the visibility check, so it changes even when the function
    // returns false and queues nothing.
    ApplyWrite(queue.ParaSetValue, reg, value);
    if (!ControlCommandsVisible(protocol))
        return false;
    constexpr std::uint8_t kWrite = ControlCommands::kWriteSingleRegister;
    // A Vtr5400 gets a command on register 50000 queued ahead of the one on reg. Every other model
    // gets the one command.
    if (modelName == ModelNames::Vtr5400) {
        queue.Queue(0, addr, kWrite, 50000, 1);
        queue.Queue(1, addr, kWrite, reg, 1);
    } else {
        queue.Queue(0, addr, kWrite, reg, 1);
    }
    return true;
}

} // namespace ParaSetRules
