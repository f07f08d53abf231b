/*
 * Turns a minute count into a moment of the local day and compares the clock with it.
 */
#include "Services/AI/MorningBriefSchedule.h"

#include "Services/AI/ZonedTime.h"

namespace MorningBriefSchedule {

QDateTime dueTime(const QDateTime &now, qint64 minutesAfterMidnight, const QTimeZone &zone)
{
    const QDate date = now.toTimeZone(zone).date();
    const QDateTime dayStart = date.startOfDay(zone);
    const qint64 hour = minutesAfterMidnight / 60;
    const qint64 minute = minutesAfterMidnight % 60;
    std::optional<QDateTime> due;
    // 1439 gives 23:59. 1440 gives hour 24 and falls back to the day's start; so does -5, which
    // divides to hour 0, minute -5.
    if (hour >= 0 && hour < 24 && minute >= 0)
        due = ZonedTime::at(date, QTime(int(hour), int(minute)), zone);
    return due.value_or(dayStart);
}

bool isDue(const QDateTime &now, qint64 minutesAfterMidnight, const QTimeZone &zone)
{
    return now >= dueTime(now, minutesAfterMidnight, zone);
}

} // namespace MorningBriefSchedule
