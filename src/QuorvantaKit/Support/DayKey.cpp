/*
 * Formats the day an instant falls on in the given zone, with zero-padded numbers; an invalid date
 * gives 0000-00-00.
 */
#include "Support/DayKey.h"

#include <cstdio>

namespace DayKey {

QString of(const QDateTime &date, const QTimeZone &zone)
{
    const QDate day = date.toTimeZone(zone).date();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", day.isValid() ? day.year() : 0, day.isValid() ? day.month() : 0,
                  day.isValid() ? day.day() : 0);
    return QString::fromLatin1(buffer);
}

} // namespace DayKey
