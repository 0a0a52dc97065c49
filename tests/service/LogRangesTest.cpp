/*
 * Tests LogRanges: ParseQuery reads from, to and address out of a URL query or reports an error,
 * DataLogBlocks streams the data log's records in a range, and EventBlocks turns event records
 * into one JSON document. A TBlocks is called repeatedly, each call returning the next block until
 * it returns an empty optional. Drain collects those blocks back into records. The data-log test
 * writes real month files through TDataLog in a temporary directory, so the reading side is
 * checked against the writer's own file layout.
 */
#include "service/LogRanges.h"

#include "log/TDataLog.h"
#include "log/TDataRec.h"
#include "model/TDeviceList.h"
#include "model/TDeviceNode.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Turns ISO text plus a minute offset into a TDateTime; At("2026-01-31T12:00:00", 90) is 13:30
// that day.
TDateTime At(const char *iso, int plusMinutes = 0)
{
    return QDateTimeToDateTime(QDateTime::fromString(QLatin1String(iso), Qt::ISODate).addSecs(plusMinutes * 60));
}

QUrlQuery Query(const char *text)
{
    return QUrlQuery(QLatin1String(text));
}

// Every record of every block, and the largest block.
std::vector<TDataRec> Drain(const LogRanges::TBlocks &blocks, qsizetype *largest = nullptr)
{
    std::vector<TDataRec> out;
    // The loop ends on the first empty optional, which marks the end of the stream.
    while (const std::optional<QByteArray> block = blocks()) {
        // A block must hold whole records; a remainder would mean a record split across two
        // blocks.
        EXPECT_EQ(block->size() % TDataRec::kSize, 0);
        if (largest != nullptr)
            *largest = std::max(*largest, block->size());
        for (qsizetype at = 0; at < block->size(); at += TDataRec::kSize)
            out.push_back(TDataRec::ReadFrom(reinterpret_cast<const std::uint8_t *>(block->constData() + at)));
    }
    return out;
}

TEST(LogRanges, ReadsTheQueryOrSaysWhatIsWrongWithIt)
{
    // The address flag says whether the log takes an address; the cases show addresses from 1 to
    // 252 are accepted, 0 and 253 are not, and an unknown key such as cmd is refused.
    const struct {
        const char *query;
        bool address;
        bool valid;
    } cases[] = {
        {"", true, true},
        {"from=2026-01-05T08:00:00&to=2026-01-06", true, true},
        {"from=2026-01-05%2008:00&to=2026-01-06T09:30:15", true, true},
        {"address=252", true, true},
        {"address=0", true, false},
        {"address=253", true, false},
        {"address=1", false, false}, // the event log takes no address
        {"from=yesterday", true, false},
        {"to=2026-13-01", true, false},
        {"limit=5&from=2026-01-01", false, true},
        {"cmd=rm", true, false},
    };
    for (const auto &c : cases) {
        QString error;
        const std::optional<LogRanges::TRange> range = LogRanges::ParseQuery(Query(c.query), c.address, &error);
        EXPECT_EQ(range.has_value(), c.valid) << c.query;
        // The error text is set exactly when parsing fails, and left empty when it succeeds.
        EXPECT_EQ(error.isEmpty(), c.valid) << c.query;
    }
    const LogRanges::TRange range =
        *LogRanges::ParseQuery(Query("from=2026-01-05T08:00:00&to=2026-01-06&address=7"), true, nullptr);
    EXPECT_DOUBLE_EQ(range.From, At("2026-01-05T08:00:00"));
    EXPECT_DOUBLE_EQ(range.To, At("2026-01-07T00:00:00")) << "a date as the end takes that whole day, as orvan-log does";
    EXPECT_EQ(range.Addr, 7);
}

// Two month files, more records than one block: the range crosses the
// month's end, the address picks one unit, and no block is bigger than
// one read of the month file.
TEST(LogRanges, DataLogBlocksHoldTheRecordsOfTheRangeInFileOrder)
{
    QTemporaryDir dir;
    TDataLog log(dir.path());
    constexpr int kUnits = 3;
    // 3000 minutes from Jan 31 12:00 runs to Feb 2 13:59; runs 0 to 719 fall in January and the
    // rest in February, which makes the two files checked below.
    constexpr int kRuns = 3000; // a minute apart: 31 Jan 12:00 to 2 Feb 14:00
    for (int run = 0; run < kRuns; ++run) {
        for (int unit = 1; unit <= kUnits; ++unit) {
            TDataRec rec;
            rec.Time = At("2026-01-31T12:00:00", run);
            rec.Addr = static_cast<std::uint8_t>(unit);
            rec.BattCapacity = run % 100;
            ASSERT_TRUE(log.AppendRecord(rec));
        }
    }
    ASSERT_EQ(QDir(dir.path()).entryList({QStringLiteral("DataLog*.dat")}).size(), 2);

    qsizetype largest = 0;
    const std::vector<TDataRec> all = Drain(LogRanges::DataLogBlocks(dir.path(), {}), &largest);
    // 3 units times 3000 runs gives 9000 records, all returned when the range is default.
    EXPECT_EQ(all.size(), std::size_t{kUnits * kRuns});
    // One block never holds more than kBlockRecords records.
    EXPECT_LE(largest, qsizetype{TDataFileReader::kBlockRecords} * TDataRec::kSize);

    LogRanges::TRange range;
    range.From = At("2026-01-31T23:00:00");
    range.To = At("2026-02-01T01:00:00");
    range.Addr = 2;
    const std::vector<TDataRec> picked = Drain(LogRanges::DataLogBlocks(dir.path(), range));
    // 23:00 to 01:00 is 120 minutes, and unit 2 has one record a minute, so 120 records come back.
    ASSERT_EQ(picked.size(), 120u);
    EXPECT_NEAR(picked.front().Time, range.From, 1e-6);
    // The last record is 00:59, so a record stamped exactly at To is left out.
    EXPECT_NEAR(picked.back().Time, At("2026-02-01T00:59:00"), 1e-6);
    for (std::size_t i = 0; i < picked.size(); ++i) {
        EXPECT_EQ(picked[i].Addr, 2);
        if (i > 0)
            EXPECT_GT(picked[i].Time, picked[i - 1].Time);
    }
    // A range past every record gives no block at all, not an empty one; Addr 0 here matches any
    // unit, as the default range did.
    EXPECT_FALSE(LogRanges::DataLogBlocks(dir.path(), {At("2027-01-01T00:00:00"), At("2027-02-01T00:00:00"), 0})());
}

TEST(LogRanges, EventBlocksMakeOneJsonDocumentOfTheRange)
{
    TDeviceList devices;
    devices.AddDevice(TDeviceNode::Make(3, QStringLiteral("UPS-03")));
    std::vector<TEventRec> records;
    // 1200 events a minute apart, starting at midnight, run to 19:59.
    for (int i = 0; i < 1200; ++i) {
        TEventRec rec;
        rec.Time = At("2026-01-05T00:00:00", i);
        rec.Addr = 3;
        rec.Kind = kEventKindEvent;
        rec.Code = kEventSoftwareOpen;
        rec.Flag = kFlagNone;
        records.push_back(rec);
    }
    LogRanges::TRange range;
    range.From = At("2026-01-05T00:00:00", 100);
    // Minutes 100 to 1150 are 01:40 to 19:10; with the end left out, that is 1050 events and the
    // last is 19:09.
    range.To = At("2026-01-05T00:00:00", 1150);
    const LogRanges::TBlocks blocks = LogRanges::EventBlocks(records, devices, range);
    QByteArray body;
    int count = 0;
    while (const std::optional<QByteArray> block = blocks()) {
        // The blocks are only valid JSON once joined; no single block is parsed on its own.
        body += *block;
        ++count;
    }
    EXPECT_GT(count, 1) << "a thousand events come in more than one block";
    QJsonParseError error;
    const QJsonArray events = QJsonDocument::fromJson(body, &error).object().value("events").toArray();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << body.left(200).toStdString();
    ASSERT_EQ(events.size(), 1050);
    EXPECT_EQ(events.first().toObject().value("time").toString(), QStringLiteral("2026-01-05 01:40:00"));
    // The name comes from the device list entry for address 3, not from the event record.
    EXPECT_EQ(events.first().toObject().value("name").toString(), QStringLiteral("UPS-03"));
    EXPECT_EQ(events.last().toObject().value("time").toString(), QStringLiteral("2026-01-05 19:09:00"));

    const LogRanges::TBlocks none = LogRanges::EventBlocks(records, devices, {At("2027-01-01T00:00:00"), At("2027-01-02T00:00:00"), 0});
    // An empty range still yields one block holding an empty events array, and the call after that
    // ends the stream.
    EXPECT_EQ(*none(), QByteArray("{\"events\":[]}"));
    EXPECT_FALSE(none());
}

} // namespace
