#pragma once

#include "log/DateTime.h"

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

// What became of making logs available before a window reads them.
struct TLogFetchResult {
    bool Ok = true;
    // Why not, for the user; empty with !Ok when the user cancelled.
    QString Error;
};

// Makes the data log records of [from, to) of one unit (0: all) available
// in the record directory a window reads, just before it reads them: a
// console fetches them from its orvand. `window` owns any progress shown.
using TDataLogFetch = std::function<TLogFetchResult(QWidget *window, TDateTime from, TDateTime to, std::uint8_t addr)>;
// The same for the event log, which is read whole.
using TEventLogFetch = std::function<TLogFetchResult(QWidget *window)>;
