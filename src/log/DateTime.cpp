/*
 * Converts the log's day-count stamps to and from Qt dates and times, and formats them as text.
 * DecodeDateTime splits a stamp into a date and a millisecond time, and the other readers build on
 * it. EncodeDateTime reverses it. FormatDateTime tries the hand-built DateTimeChars first and
 * falls back to Qt formatting.
 */
#include "log/DateTime.h"

#include <cmath>

namespace {

constexpr qint64 kMsecsPerDay = 86400000;
// Far beyond any date the calendar holds, and well inside the 64-bit day
// count the calendar takes: a damaged record can hold any double.
constexpr double kMaxDays = 1e15;

QDate DayZero()
{
    return QDate(1899, 12, 30);
}

} // namespace

TDateTimeParts DecodeDateTime(TDateTime value)
{
    // NaN, infinities and magnitudes over kMaxDays give default-constructed parts, which
    // DateTimeChars then rejects.
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
        return {};
    double whole = std::trunc(value);
    // The fraction is taken as an absolute value, so days before day zero still count forwards:
    // -1.25 gives whole -1 and 0.25 of a day, 21600000 ms, which is 29 December 1899 06:00.
    qint64 msecs = std::llround(std::fabs(value - whole) * kMsecsPerDay);
    if (msecs >= kMsecsPerDay) {
        // Rounding to the millisecond reached the next midnight.
        msecs -= kMsecsPerDay;
        // For example, 0.99999999999 rounds to 86400000 ms and becomes day 1 at 00:00; a negative
        // stamp moves one day further back instead.
        whole += value < 0 ? -1 : 1;
    }
    return {DayZero().addDays(static_cast<qint64>(whole)), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs))};
}

TDateTime EncodeDateTime(const QDate &date, const QTime &time)
{
    const double days = static_cast<double>(DayZero().daysTo(date));
    const double fraction = static_cast<double>(time.msecsSinceStartOfDay()) / kMsecsPerDay;
    // Subtracting for negative days mirrors the decode: 29 December 1899 06:00 is day -1 with
    // fraction 0.25, giving -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    const TDateTimeParts parts = DecodeDateTime(value);
    return QDateTime(parts.Date, parts.Time, Qt::LocalTime);
}

TDateTime QDateTimeToDateTime(const QDateTime &value)
{
    const QDateTime local = value.toLocalTime();
    return EncodeDateTime(local.date(), local.time());
}

namespace {

char *PutDigits(char *out, int value, int width)
{
    // Only widths 4 and 2 are produced: width 4 starts at divisor 1000 and any other width at 10,
    // so 2024 yields 2, 0, 2, 4.
    for (int divisor = width == 4 ? 1000 : 10; divisor > 0; divisor /= 10)
        *out++ = static_cast<char>('0' + (value / divisor) % 10);
    return out;
}

} // namespace

int DateTimeChars(TDateTime value, char *out)
{
    const TDateTimeParts parts = DecodeDateTime(value);
    // Returning -1 sends FormatDateTime to its Qt-formatted fallback.
    if (!parts.Date.isValid() || !parts.Time.isValid() || parts.Date.year() < 1000 || parts.Date.year() > 9999)
        return -1;
    int year = 0, month = 0, day = 0;
    parts.Date.getDate(&year, &month, &day);
    char *end = PutDigits(out, year, 4);
    *end++ = '-';
    end = PutDigits(end, month, 2);
    *end++ = '-';
    end = PutDigits(end, day, 2);
    *end++ = ' ';
    end = PutDigits(end, parts.Time.hour(), 2);
    *end++ = ':';
    end = PutDigits(end, parts.Time.minute(), 2);
    *end++ = ':';
    end = PutDigits(end, parts.Time.second(), 2);
    return static_cast<int>(end - out);
}

QString FormatDateTime(TDateTime value)
{
    // The viewers format a stamp per row shown or exported: spell out the
    // common case rather than parse a format each time.
    char chars[kDateTimeChars];
    if (const int length = DateTimeChars(value, chars); length >= 0)
        return QString::fromLatin1(chars, length);
    const TDateTimeParts parts = DecodeDateTime(value);
    return parts.Date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
        + parts.Time.toString(QStringLiteral("HH:mm:ss"));
}

TDateTime TruncateToSecond(TDateTime value)
{
    const TDateTimeParts parts = DecodeDateTime(value);
    const QTime time = parts.Time;
    return EncodeDateTime(parts.Date, QTime(time.hour(), time.minute(), time.second()));
}

TDateTime LocalNow()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}
