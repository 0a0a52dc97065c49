#pragma once

#include "log/DateTime.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <limits>
#include <optional>

// A part of a log asked for from outside the windows (the log tool's
// options, the HTTP side's query): records stamped in [From, To), of one
// address or of all (Addr 0).
struct TLogPeriod {
    TDateTime From = -std::numeric_limits<double>::infinity();
    TDateTime To = std::numeric_limits<double>::infinity();
    quint16 Addr = 0;

    bool Matches(TDateTime time, std::uint8_t addr) const
    {
        return (Addr == 0 || Addr == addr) && time >= From && time < To;
    }
};

// A stamp in local time as the logs keep it: "YYYY-MM-DD", "YYYY-MM-DD HH:MM"
// or "YYYY-MM-DD HH:MM:SS", a T for the blank allowed. A date alone is its
// midnight, or, for the end of a period, the next one, so that a day given
// as both ends is that whole day. Nothing for any other text.
std::optional<TDateTime> ParseLogStamp(QString text, bool periodEnd);
