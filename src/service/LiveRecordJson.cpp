/*
 * Converts a unit's record to the JSON object the live stream carries, and back. RecordFields and
 * ParaFields name each field once and pass it to a visitor, so RecordJson and ReadRecordJson walk
 * the same names in the same order. ToJson and FromJson choose their handling by field type: bool,
 * floating point, integer, or otherwise a three-phase array. Alarm lists go through AlarmsJson and
 * ReadAlarms so that only the used entries travel. Reading works on a copy and commits it only
 * when every field was read.
 */
#include "service/LiveRecordJson.h"

#include "model/TUpsInfo.h"

#include <QJsonArray>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// Every field of the record that the stream carries, once, by the name it
// has on the wire: writing and reading walk the same list, so they cannot
// drift apart. Alarm lists are handled apart (only their used part goes).
template <typename R, typename F>
void RecordFields(R &rec, F &&f)
{
    // A field added to this list is both written and required on reading, so a message without it
    // is then rejected.
    f("link", rec.LinkState);
    f("noReply", rec.NoReplyCnt);
    f("tx", rec.TxCnt);
    f("rx", rec.RxCnt);
    f("ok", rec.OkCnt);
    f("okRate", rec.OkRate);
    f("lastReplyMs", rec.LastReplyMs);
    f("stateReadMs", rec.StateReadMs);

    f("inputVolt", rec.InputVolt);
    f("outputVolt", rec.OutputVolt);
    f("loadPercent", rec.LoadPercent);
    f("outputFreq", rec.OutputFreq);
    f("dcVolt", rec.DcVolt);
    f("battCapacity", rec.BattCapacity);
    f("battBackupTime", rec.BattBackupTime);
    f("chargeCurrent", rec.ChargeCurrent);
    f("dischargeCurrent", rec.DischargeCurrent);

    f("cmmState1", rec.CmmState1);
    f("cmmState2", rec.CmmState2);
    f("cmmAlarm1", rec.CmmAlarm1);
    f("cmmAlarm2", rec.CmmAlarm2);
    f("invState1", rec.InvState1);
    f("invState2", rec.InvState2);
    f("invAlarm1", rec.InvAlarm1);
    f("invAlarm2", rec.InvAlarm2);
    f("sysState", rec.SysState);
    f("sysAlarm", rec.SysAlarm);
    f("upsStateCode", rec.UpsStateCode);

    f("inputSwitch", rec.InputSwitch);
    f("outputSwitch", rec.OutputSwitch);
    f("bypassSwitch", rec.BypassSwitch);
    f("maintBypassSwitch", rec.MaintBypassSwitch);
    f("battTestFlag", rec.BattTestFlag);
    f("inputSupply", rec.InputSupply);
    f("upsSupply", rec.UpsSupply);

    f("state", rec.State);
    f("prevState", rec.PrevState);
    f("alarmsRead", rec.AlarmsRead);
    f("stateRead", rec.StateRead);
    f("statusWordsRead", rec.StatusWordsRead);

    f("posBattVolt", rec.PosBattVolt);
    f("negBattVolt", rec.NegBattVolt);
    f("posChargeCurrent", rec.PosChargeCurrent);
    f("negChargeCurrent", rec.NegChargeCurrent);
    f("posDischargeCurrent", rec.PosDischargeCurrent);
    f("negDischargeCurrent", rec.NegDischargeCurrent);
}

template <typename P, typename F>
void ParaFields(P &para, F &&f)
{
    f("parallelId", para.ParallelId);
    f("reg40003", para.Reg40003);
    f("workMode", para.WorkMode);
    f("voltLevel", para.VoltLevel);
    f("freqLevel", para.FreqLevel);
    f("parallelCount", para.ParallelCount);
    f("redundancyCount", para.RedundancyCount);
    f("reg40009", para.Reg40009);
    f("bypassFreqRange", para.BypassFreqRange);
    f("bypassVoltMax", para.BypassVoltMax);
    f("bypassVoltMin", para.BypassVoltMin);
    f("invVoltTrim", para.InvVoltTrim);
    f("battCells", para.BattCells);
    f("reg40016", para.Reg40016);
    f("battGroups", para.BattGroups);
    f("boostVolt", para.BoostVolt);
    f("floatVolt", para.FloatVolt);
    f("eodVolt", para.EodVolt);
    f("battAh", para.BattAh);
    f("preAlarmTime", para.PreAlarmTime);
    f("maxChargeCurrent", para.MaxChargeCurrent);
    f("boostTime", para.BoostTime);
    f("statusControl", para.StatusControl);
    f("reg40028", para.Reg40028);
    f("operationMode", para.OperationMode);
}

// JSON has no NaN or infinity, so such values are sent as 0.0. Integers are widened to qint64
// before conversion.
template <typename T>
QJsonValue ToJson(const T &value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value;
    else if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(value) ? QJsonValue(value) : QJsonValue(0.0);
    else if constexpr (std::is_integral_v<T>)
        return QJsonValue(static_cast<qint64>(value));
    else { // three phases
        // This branch takes the three-phase double arrays, the only other field kind in the lists.
        QJsonArray phases;
        for (const double phase : value)
            phases.append(std::isfinite(phase) ? phase : 0.0);
        return phases;
    }
}

// JSON numbers are doubles: an integer field takes only a whole number
// within its type's range.
template <typename T>
bool FromJson(const QJsonValue &json, T &out)
{
    // A bool field accepts only a JSON bool; a number such as 1 is refused.
    if constexpr (std::is_same_v<T, bool>) {
        if (!json.isBool())
            return false;
        out = json.toBool();
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!json.isDouble() || !std::isfinite(json.toDouble()))
            return false;
        out = json.toDouble();
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        if (!json.isDouble())
            return false;
        const double value = json.toDouble();
        // For example, 3.5 is refused for any integer field, 300 is refused for an 8-bit unsigned
        // field, and -1 is refused for any unsigned field.
        if (value != std::floor(value) || value < double(std::numeric_limits<T>::min())
            || value > double(std::numeric_limits<T>::max()))
            return false;
        out = static_cast<T>(value);
        return true;
    } else {
        const QJsonArray phases = json.toArray();
        // A value that is not an array is refused, and an array must have exactly three entries,
        // each a finite number.
        if (!json.isArray() || phases.size() != 3)
            return false;
        for (int i = 0; i < 3; ++i)
            if (!FromJson(phases[i], out[i]))
                return false;
        return true;
    }
}

QJsonArray AlarmsJson(const std::array<std::int32_t, kAlarmListSize> &list, std::uint8_t count)
{
    QJsonArray codes;
    // A count larger than the list is capped at the list size.
    for (int i = 0; i < count && i < kAlarmListSize; ++i)
        codes.append(list[static_cast<std::size_t>(i)]);
    return codes;
}

bool ReadAlarms(const QJsonValue &json, std::array<std::int32_t, kAlarmListSize> &list, std::uint8_t &count)
{
    const QJsonArray codes = json.toArray();
    // Entries are read into a zeroed array, so slots past the count are zero. list and count are
    // written only when every entry is a valid integer.
    if (!json.isArray() || codes.size() > kAlarmListSize)
        return false;
    std::array<std::int32_t, kAlarmListSize> read = {};
    for (int i = 0; i < codes.size(); ++i)
        if (!FromJson(codes[i], read[static_cast<std::size_t>(i)]))
            return false;
    list = read;
    count = static_cast<std::uint8_t>(codes.size());
    return true;
}

} // namespace

QJsonObject RecordJson(const TUpsInfo &rec)
{
    QJsonObject json;
    RecordFields(rec, [&json](const char *name, const auto &field) { json.insert(QLatin1String(name), ToJson(field)); });
    json.insert(QLatin1String("alarms"), AlarmsJson(rec.AlarmList, rec.AlarmCount));
    json.insert(QLatin1String("prevAlarms"), AlarmsJson(rec.PrevAlarmList, rec.PrevAlarmCount));
    QJsonObject para;
    ParaFields(rec.Para, [&para](const char *name, const auto &field) { para.insert(QLatin1String(name), ToJson(field)); });
    json.insert(QLatin1String("para"), para);
    return json;
}

bool ReadRecordJson(const QJsonObject &json, TUpsInfo &rec)
{
    // Working on a copy of rec means fields not named in the lists keep rec's own values, and a
    // failure leaves rec untouched.
    TUpsInfo read = rec;
    bool ok = true;
    // The && short-circuits, so after the first bad field the remaining fields are not read.
    RecordFields(read, [&](const char *name, auto &field) { ok = ok && FromJson(json.value(QLatin1String(name)), field); });
    // A missing "para" becomes an empty object, and then every parameter field fails.
    const QJsonObject para = json.value(QLatin1String("para")).toObject();
    ParaFields(read.Para, [&](const char *name, auto &field) { ok = ok && FromJson(para.value(QLatin1String(name)), field); });
    ok = ok && ReadAlarms(json.value(QLatin1String("alarms")), read.AlarmList, read.AlarmCount)
         && ReadAlarms(json.value(QLatin1String("prevAlarms")), read.PrevAlarmList, read.PrevAlarmCount);
    // A link state above kLinkLost is out of range and rejects the whole message.
    if (ok && read.LinkState > kLinkLost)
        ok = false;
    if (ok)
        rec = read;
    return ok;
}
