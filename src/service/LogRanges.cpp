/*
 * Serves the data log and the event log over a time and address range as a stream of byte blocks.
 * ParseQuery turns a URL query into a TRange. DataLogBlocks and EventBlocks each return a TBlocks
 * closure with shared state, which the caller calls again and again until it yields nullopt. Each
 * call gives the next chunk, so a long range is never held in memory all at once.
 */
#include "service/LogRanges.h"

#include "log/MonthFiles.h"
#include "log/TDataRec.h"
#include "model/TDeviceNode.h"
#include "service/DeviceJson.h"

#include <QJsonDocument>

#include <cstring>
#include <memory>

namespace LogRanges {

namespace {

// The most events one call writes; it bounds the size of each event chunk.
constexpr int kEventsPerBlock = 500;



} // namespace

std::optional<TRange> ParseQuery(const QUrlQuery &query, bool address, QString *error)
{
    TRange range;
    const auto fail = [error](const QString &text) {
        if (error != nullptr)
            *error = text;
        return std::nullopt;
    };
    // A key that repeats overrides its earlier value. limit is accepted here without being read.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("from") || key == QLatin1String("to")) {
            const std::optional<TDateTime> time = ParseLogStamp(value, key == QLatin1String("to"));
            if (!time)
                return fail(QStringLiteral("%1 must be a local date-time such as 2026-01-05T08:00:00, or a date").arg(key));
            (key == QLatin1String("from") ? range.From : range.To) = *time;
        } else if (address && key == QLatin1String("address")) {
            bool ok = false;
            const int addr = value.toInt(&ok);
            if (!ok || !TDeviceNode::IsBusAddress(addr))
                return fail(QStringLiteral("address must be a number from 1 to 252"));
            range.Addr = static_cast<quint16>(addr);
        } else if (key != QLatin1String("limit")) {
            return fail(QStringLiteral("unknown parameter %1").arg(key));
        }
    }
    return range;
}

TBlocks DataLogBlocks(const QString &recordDir, const TRange &range)
{
    struct TState {
        QStringList Files;
        int File = -1;
        TDataFileReader Reader;
        std::uint32_t Next = 0;
    };
    auto state = std::make_shared<TState>();
    // The month files are listed once, when the closure is made.
    state->Files = MonthFilesOfPeriod(recordDir, range.From, range.To);
    // Copies of the returned closure share one state, so they advance one shared position.
    return [state, range]() -> std::optional<QByteArray> {
        TState &s = *state;
        for (;;) {
            // File starts at -1 and no reader is open, so the first call opens the first file that
            // can be read.
            if (!s.Reader.IsOpen() || s.Next >= s.Reader.Count()) {
                s.Reader.Close();
                // A month file that vanished (deleted between the listing
                // and now) is skipped, as the viewer would find none.
                do {
                    if (++s.File >= s.Files.size())
                        return std::nullopt;
                } while (!s.Reader.Open(s.Files.at(s.File)));
                s.Next = 0;
                continue;
            }
            // If 300 records remain and kBlockRecords is larger, this call reads just those 300.
            const std::uint32_t count = std::min(TDataFileReader::kBlockRecords, s.Reader.Count() - s.Next);
            QByteArray out(static_cast<qsizetype>(count) * TDataRec::kSize, Qt::Uninitialized);
            auto *bytes = reinterpret_cast<std::uint8_t *>(out.data());
            s.Reader.ReadBlock(s.Next, count, bytes);
            s.Next += count;
            // Records are kept where they are, those out of the range are
            // written over by those after them: a whole month of every
            // unit moves no byte twice.
            std::size_t kept = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint8_t *record = bytes + std::size_t{i} * TDataRec::kSize;
                TDateTime time = 0;
                // The record's leading bytes hold its time; memcpy reads them without an unaligned
                // access.
                std::memcpy(&time, record, sizeof time);
                // Address 0 is no unit: the zeros read for records a file
                // lost under us.
                if (record[TDataRec::kAddrAt] == 0 || !range.Matches(time, record[TDataRec::kAddrAt]))
                    continue;
                if (kept != i)
                    std::memcpy(bytes + kept * TDataRec::kSize, record, TDataRec::kSize);
                ++kept;
            }
            out.truncate(static_cast<qsizetype>(kept * TDataRec::kSize));
            // A block with no record in range does not produce an empty chunk; the loop reads on,
            // so each returned chunk holds data.
            if (!out.isEmpty())
                return out;
        }
    };
}

TBlocks EventBlocks(std::vector<TEventRec> records, const TDeviceList &devices, const TRange &range)
{
    struct TState {
        std::vector<TEventRec> Records;
        std::size_t Next = 0;
        bool Started = false;
        bool Any = false;
        bool Done = false;
    };
    auto state = std::make_shared<TState>();
    state->Records = std::move(records);
    // devices is captured by reference, so it must outlive every call to the closure.
    return [state, &devices, range]() -> std::optional<QByteArray> {
        TState &s = *state;
        if (s.Done)
            return std::nullopt;
        QByteArray out;
        // The opening text is written on the first call. With no records at all, that call returns
        // {"events":[]} on its own.
        if (!s.Started) {
            s.Started = true;
            out = "{\"events\":[";
        }
        // taken counts only events that are output, so a single call may scan many records that
        // are skipped.
        for (int taken = 0; s.Next < s.Records.size() && taken < kEventsPerBlock; ++s.Next) {
            const TEventRec &rec = s.Records[s.Next];
            if (!range.Matches(rec.Time, rec.Addr))
                continue;
            const QJsonObject event = EventJsonObject(rec, devices);
            if (event.isEmpty())
                continue;
            // A comma goes before every event except the first, across all calls.
            if (s.Any)
                out += ',';
            s.Any = true;
            out += QJsonDocument(event).toJson(QJsonDocument::Compact);
            ++taken;
        }
        // The closing brackets go into the same call that reaches the end, and later calls return
        // nullopt.
        if (s.Next >= s.Records.size()) {
            out += "]}";
            s.Done = true;
        }
        return out;
    };
}

} // namespace LogRanges
