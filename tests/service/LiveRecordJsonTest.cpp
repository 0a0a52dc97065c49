/*
 * Checks that RecordJson and ReadRecordJson carry a TUpsInfo through JSON and back unchanged, and
 * that ReadRecordJson refuses a message out of shape without touching its target. FullRecord gives
 * each carried field a non-default value. ExpectSameCarriedFields compares two records through the
 * byte images that WriteMeasurementBlock and WriteStatusBlock produce, then the remaining fields
 * one by one, and Para as one memory image. The refusal test starts each case from a valid message
 * built from FullRecord, spoils one field, and checks the read returns false with State and
 * LinkState as they were.
 */
#include "service/LiveRecordJson.h"

#include "model/TUpsInfo.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A record in which every carried field holds a value of its own, none the
// default, so a field that is written but not read back shows.
TUpsInfo FullRecord()
{
    TUpsInfo rec;
    rec.Addr = 7;
    rec.LinkState = kLinkError;
    rec.NoReplyCnt = 3;
    rec.TxCnt = 1201;
    rec.RxCnt = 1198;
    rec.OkCnt = 1190;
    rec.OkRate = 99;
    // Two distinct millisecond stamps, so a reader that swaps LastReplyMs and StateReadMs fails
    // the comparison.
    rec.LastReplyMs = 1797178163481;
    rec.StateReadMs = 1797178163001;
    for (int i = 0; i < 3; ++i) {
        // Adding i gives each phase its own value, so a reader that fills every phase from phase A
        // fails.
        rec.InputVolt[i] = 219.5 + i;
        rec.OutputVolt[i] = 229.75 + i;
        rec.LoadPercent[i] = 41 + i;
    }
    rec.OutputFreq = 49.98;
    rec.DcVolt = 431.2;
    rec.BattCapacity = 87;
    // A negative runtime tests that the sign survives; the refusal test shows 40000 is too big for
    // this field.
    rec.BattBackupTime = -2;
    rec.ChargeCurrent = 1.25;
    rec.DischargeCurrent = 17.5;
    // The high bits are set, so a word read back as signed would not match.
    rec.CmmState1 = 0xCC00;
    rec.CmmState2 = 2;
    rec.CmmAlarm1 = 3;
    rec.CmmAlarm2 = 4;
    rec.InvState1 = 0xC700;
    rec.InvState2 = 6;
    rec.InvAlarm1 = 7;
    rec.InvAlarm2 = 8;
    rec.SysState = 9;
    // The top of an unsigned 16-bit word; the refusal test shows -1 is refused for the same field.
    rec.SysAlarm = 65535;
    rec.UpsStateCode = 5;
    rec.InputSwitch = 1;
    rec.OutputSwitch = 1;
    rec.BypassSwitch = 1;
    rec.MaintBypassSwitch = 1;
    rec.BattTestFlag = 1;
    rec.InputSupply = 2;
    rec.UpsSupply = 1;
    rec.State = 5;
    rec.PrevState = 4;
    rec.AlarmCount = 3;
    rec.AlarmList[0] = 12;
    rec.AlarmList[1] = 30;
    rec.AlarmList[2] = 7;
    rec.PrevAlarmCount = 1;
    rec.PrevAlarmList[0] = 12;
    rec.AlarmsRead = true;
    rec.StateRead = true;
    rec.StatusWordsRead = true;
    rec.Para.ParallelId = 2;
    rec.Para.Reg40003 = 3;
    rec.Para.WorkMode = 4;
    rec.Para.VoltLevel = 230;
    rec.Para.FreqLevel = 60;
    rec.Para.ParallelCount = 3;
    rec.Para.RedundancyCount = 1;
    rec.Para.Reg40009 = 9;
    rec.Para.BypassFreqRange = 10;
    rec.Para.BypassVoltMax = 15;
    // Negative parameters check that signed members of Para keep their sign through JSON.
    rec.Para.BypassVoltMin = -20;
    rec.Para.InvVoltTrim = -5;
    rec.Para.BattCells = 192;
    rec.Para.Reg40016 = 16;
    rec.Para.BattGroups = 2;
    rec.Para.BoostVolt = 235;
    rec.Para.FloatVolt = 225;
    rec.Para.EodVolt = 175;
    rec.Para.BattAh = 100;
    rec.Para.PreAlarmTime = 5;
    rec.Para.MaxChargeCurrent = 10;
    rec.Para.BoostTime = 120;
    rec.Para.StatusControl = 0x3000;
    rec.Para.Reg40028 = 28;
    rec.Para.OperationMode = 2;
    rec.PosBattVolt = 216.5;
    rec.NegBattVolt = 214.5;
    rec.PosChargeCurrent = 0.75;
    rec.NegChargeCurrent = 0.5;
    rec.PosDischargeCurrent = 9;
    rec.NegDischargeCurrent = 8.5;
    return rec;
}

// Fields the two blocks already hold are not compared again; the list below covers only the fields
// outside them.
void ExpectSameCarriedFields(const TUpsInfo &a, const TUpsInfo &b)
{
    // Compared by the byte images the logs keep plus every other field.
    std::uint8_t blockA[kMeasurementBlockSize];
    std::uint8_t blockB[kMeasurementBlockSize];
    WriteMeasurementBlock(a, blockA);
    WriteMeasurementBlock(b, blockB);
    // The whole block must match byte for byte, so any measured value written to it must have come
    // back exactly.
    EXPECT_EQ(std::memcmp(blockA, blockB, sizeof blockA), 0);
    std::uint8_t wordsA[kStatusBlockSize];
    std::uint8_t wordsB[kStatusBlockSize];
    WriteStatusBlock(a, wordsA);
    WriteStatusBlock(b, wordsB);
    EXPECT_EQ(std::memcmp(wordsA, wordsB, sizeof wordsA), 0);
    EXPECT_EQ(a.LinkState, b.LinkState);
    EXPECT_EQ(a.NoReplyCnt, b.NoReplyCnt);
    EXPECT_EQ(a.TxCnt, b.TxCnt);
    EXPECT_EQ(a.RxCnt, b.RxCnt);
    EXPECT_EQ(a.OkCnt, b.OkCnt);
    EXPECT_EQ(a.OkRate, b.OkRate);
    EXPECT_EQ(a.LastReplyMs, b.LastReplyMs);
    EXPECT_EQ(a.StateReadMs, b.StateReadMs);
    EXPECT_EQ(a.InputSwitch, b.InputSwitch);
    EXPECT_EQ(a.OutputSwitch, b.OutputSwitch);
    EXPECT_EQ(a.BypassSwitch, b.BypassSwitch);
    EXPECT_EQ(a.MaintBypassSwitch, b.MaintBypassSwitch);
    EXPECT_EQ(a.BattTestFlag, b.BattTestFlag);
    EXPECT_EQ(a.InputSupply, b.InputSupply);
    EXPECT_EQ(a.UpsSupply, b.UpsSupply);
    EXPECT_EQ(a.State, b.State);
    EXPECT_EQ(a.PrevState, b.PrevState);
    EXPECT_EQ(a.AlarmCount, b.AlarmCount);
    EXPECT_EQ(a.AlarmList, b.AlarmList);
    EXPECT_EQ(a.PrevAlarmCount, b.PrevAlarmCount);
    EXPECT_EQ(a.PrevAlarmList, b.PrevAlarmList);
    EXPECT_EQ(a.AlarmsRead, b.AlarmsRead);
    EXPECT_EQ(a.StateRead, b.StateRead);
    EXPECT_EQ(a.StatusWordsRead, b.StatusWordsRead);
    // Comparing Para as raw bytes makes every member count, including members not named in
    // FullRecord.
    EXPECT_EQ(std::memcmp(&a.Para, &b.Para, sizeof a.Para), 0);
    EXPECT_EQ(a.PosBattVolt, b.PosBattVolt);
    EXPECT_EQ(a.NegBattVolt, b.NegBattVolt);
    EXPECT_EQ(a.PosChargeCurrent, b.PosChargeCurrent);
    EXPECT_EQ(a.NegChargeCurrent, b.NegChargeCurrent);
    EXPECT_EQ(a.PosDischargeCurrent, b.PosDischargeCurrent);
    EXPECT_EQ(a.NegDischargeCurrent, b.NegDischargeCurrent);
}

} // namespace

TEST(LiveRecordJson, EveryCarriedFieldComesBackAsItWent)
{
    const TUpsInfo sent = FullRecord();
    TUpsInfo read;
    // ASSERT stops here on a refused read, so the comparison never runs against an unfilled
    // record.
    ASSERT_TRUE(ReadRecordJson(RecordJson(sent), read));
    ExpectSameCarriedFields(sent, read);
}

// A damaged or hostile message changes nothing of the record it was for.
TEST(LiveRecordJson, AMessageOutOfShapeLeavesTheRecordAsItWas)
{
    // Each case names one field and the bad value put there; an Undefined value means the field is
    // removed instead.
    const struct {
        const char *why;
        const char *field;
        QJsonValue value;
    } cases[] = {
        {"missing", "state", QJsonValue(QJsonValue::Undefined)},
        {"text for a number", "dcVolt", QJsonValue(QStringLiteral("431"))},
        {"fraction for a count", "tx", QJsonValue(12.5)},
        {"beyond a 16-bit field", "battBackupTime", QJsonValue(40000)},
        {"negative for an unsigned word", "sysAlarm", QJsonValue(-1)},
        {"two phases", "inputVolt", QJsonValue(QJsonArray{220.0, 221.0})},
        {"number for a flag", "stateRead", QJsonValue(1)},
        {"unknown link state", "link", QJsonValue(3)},
        {"alarm list longer than a record holds", "alarms", QJsonValue(QJsonArray(QJsonArray{}))},
        {"parameters missing", "para", QJsonValue(QJsonObject{})},
    };
    for (const auto &c : cases) {
        // A fresh valid message each time, so only the one spoiled field can cause the refusal.
        QJsonObject json = RecordJson(FullRecord());
        if (c.value.isUndefined()) {
            json.remove(QLatin1String(c.field));
        } else if (QLatin1String(c.field) == QLatin1String("alarms")) {
            // The alarms case builds its list here: the values 1 to kAlarmListSize + 1, one more
            // entry than a record can hold.
            QJsonArray many;
            for (int i = 0; i <= kAlarmListSize; ++i)
                many.append(i + 1);
            json.insert(QLatin1String(c.field), many);
        } else {
            json.insert(QLatin1String(c.field), c.value);
        }
        // State is set to 42 so that a partial write before the refusal would show.
        TUpsInfo rec;
        rec.State = 42;
        EXPECT_FALSE(ReadRecordJson(json, rec)) << c.why;
        EXPECT_EQ(rec.State, 42) << c.why;
        // A default-built record's LinkState is kLinkLost, and a refused read must leave it that
        // way.
        EXPECT_EQ(rec.LinkState, kLinkLost) << c.why;
    }
}
