// A console writes a parameter through orvand as NUT variables: what the
// parameter window would write here must be what orvand writes there.
#include "control/ModelNames.h"
#include "control/ParaSetRules.h"
#include "model/TUpsInfo.h"
#include "protocol/ModbusParaMap.h"
#include "service/NutErr.h"
#include "service/NutParaVariables.h"

#include <gtest/gtest.h>

namespace {

TUpsPara Present()
{
    TUpsPara para{};
    para.WorkMode = 0;
    para.VoltLevel = 220;
    para.FreqLevel = 50;
    para.BattAh = 100;
    para.BattGroups = 2;
    para.ParallelCount = 3;
    para.StatusControl = ParaSetRules::kBuzzerDisabledBit;
    return para;
}

// orvand's reading of each NUT write, applied in turn as orvand would.
TUpsPara AsOrvandWrites(const std::vector<NutParaVariables::TNamedValue> &writes, TUpsPara present,
                        const QString &model, std::uint32_t reg)
{
    for (const NutParaVariables::TNamedValue &write : writes) {
        const std::optional<NutParaVariables::TParaVariable> variable = NutParaVariables::Find(write.Name, model);
        EXPECT_TRUE(variable.has_value()) << write.Name.constData();
        if (!variable)
            continue;
        const NutParaVariables::TWrite checked = NutParaVariables::Check(*variable, write.Value, present, model);
        EXPECT_TRUE(checked.Error.isEmpty()) << write.Name.constData() << " = " << write.Value.constData() << ": "
                                             << checked.Error.constData();
        EXPECT_EQ(checked.Reg, reg) << write.Name.constData();
        ParaSetRules::ApplyWrite(present, checked.Reg, checked.Value);
    }
    return present;
}

// The register values a row's editor can produce for the present block.
std::vector<std::uint16_t> WindowValues(const ParaSetRules::TRow &row, const TUpsPara &present, const QString &model)
{
    switch (row.Editor) {
    case ParaSetRules::TEditor::List: return ParaSetRules::ListValues(row.Index, model, present.VoltLevel);
    case ParaSetRules::TEditor::Number: {
        const ParaSetRules::TRange range = *ParaSetRules::NumberRange(row.Index, present);
        return {static_cast<std::uint16_t>(range.Min), static_cast<std::uint16_t>(range.Max)};
    }
    case ParaSetRules::TEditor::Switches: {
        const std::uint16_t others
            = present.StatusControl & ~(ParaSetRules::kBuzzerDisabledBit | ParaSetRules::kBoostChargeDisabledBit);
        std::vector<std::uint16_t> out;
        for (const std::uint16_t bits : {0, 1 << 12, 1 << 13, 3 << 12})
            out.push_back(static_cast<std::uint16_t>(others | bits));
        return out;
    }
    case ParaSetRules::TEditor::None: break;
    }
    return {};
}

} // namespace

TEST(NutParaVariables, EveryWriteOfTheParameterWindowReachesOrvandAsTheSameRegisterWrite)
{
    for (const QString model : {QString(), QString(ModelNames::Qmx960ld), QString(ModelNames::Qmx480)}) {
        const TUpsPara present = Present();
        for (const ParaSetRules::TRow &row : ParaSetRules::Rows(model)) {
            for (const std::uint16_t value : WindowValues(row, present, model)) {
                SCOPED_TRACE(QStringLiteral("model '%1', row %2, value %3").arg(model).arg(row.Index).arg(value).toStdString());
                const std::vector<NutParaVariables::TNamedValue> writes
                    = NutParaVariables::WindowWrite(row.Index, row.Reg, value, present, model);
                ASSERT_FALSE(writes.empty() && row.Editor != ParaSetRules::TEditor::Switches);
                TUpsPara expected = present;
                ParaSetRules::ApplyWrite(expected, row.Reg, value);
                const TUpsPara written = AsOrvandWrites(writes, present, model, row.Reg);
                EXPECT_EQ(ParaRegisterValue(written, row.Reg), ParaRegisterValue(expected, row.Reg));
            }
        }
    }
}

TEST(NutParaVariables, OfTheSwitchesOnlyTheOnesTheUserChangedAreWritten)
{
    const TUpsPara present = Present(); // buzzer disabled, boost charge enabled
    const std::uint32_t reg = ParaSetRules::RowAt(15)->Reg;
    const auto names = [&](std::uint16_t value) {
        QByteArrayList out;
        for (const NutParaVariables::TNamedValue &write : NutParaVariables::WindowWrite(15, reg, value, present, {}))
            out << write.Name + '=' + write.Value;
        return out;
    };
    EXPECT_EQ(names(ParaSetRules::kBuzzerDisabledBit), QByteArrayList());
    EXPECT_EQ(names(0), QByteArrayList({"ups.beeper.status=enabled"}));
    EXPECT_EQ(names(ParaSetRules::kBuzzerDisabledBit | ParaSetRules::kBoostChargeDisabledBit),
              QByteArrayList({"battery.charger.boost.status=disabled"}));
    EXPECT_EQ(names(ParaSetRules::kBoostChargeDisabledBit),
              QByteArrayList({"ups.beeper.status=enabled", "battery.charger.boost.status=disabled"}));
}
