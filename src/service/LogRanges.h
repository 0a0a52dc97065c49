#pragma once

#include "log/DateTime.h"
#include "log/LogPeriod.h"
#include "log/TDataFileReader.h"
#include "log/TEventRec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

class TDeviceList;

// The logs read by time range for consoles: GET /api/events?from=&to= and
// GET /api/datalog?from=&to=&address=. Each reading hands out its reply in
// blocks, one at a time, so a month of a full bus is never held at once.
namespace LogRanges {

// [From, To) in the logs' local time, and one unit or all (Addr 0).
using TRange = TLogPeriod;

// The range a query asks for: from and to as the log tool takes them
// (ParseLogStamp: "2026-01-05T08:00:00", or a date, to=2026-01-05 meaning
// up to the end of that day), each optional, and, with `address`, a bus
// address of 1 to 252. Nothing, with `error` set, for a query that says
// anything else.
std::optional<TRange> ParseQuery(const QUrlQuery &query, bool address, QString *error);

// The next block of a reply, or nothing after the last one.
using TBlocks = std::function<std::optional<QByteArray>()>;

// The data log records of the month files in recordDir that fall in the
// range, oldest month first and in file order within a month, as the
// files hold them: 128 bytes each, little-endian (see TDataRec). Each block
// holds at most the records of one read of kBlockRecords.
TBlocks DataLogBlocks(const QString &recordDir, const TRange &range);

// The events of the range, oldest first, as a JSON object
// {"events": [...]} whose entries are those of /api/events; `records` is
// the log, read once (it holds a few thousand records at most).
TBlocks EventBlocks(std::vector<TEventRec> records, const TDeviceList &devices, const TRange &range);

} // namespace LogRanges
