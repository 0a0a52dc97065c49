/*
 * Turns a typed date or date and time into a local stamp, trying a bare date before the two
 * date-and-time formats.
 */
#include "log/LogPeriod.h"

#include <QDate>
#include <QDateTime>

std::optional<TDateTime> ParseLogStamp(QString text, bool periodEnd)
{
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // With periodEnd, 2024-03-05 becomes midnight of the 6th, so [From, To) covers the whole 5th.
    if (day.isValid())
        return EncodeDateTime(periodEnd ? day.addDays(1) : day, QTime(0, 0));
    for (const QString &format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm")}) {
        const QDateTime stamp = QDateTime::fromString(text, format);
        if (stamp.isValid())
            return EncodeDateTime(stamp.date(), stamp.time());
    }
    return std::nullopt;
}
