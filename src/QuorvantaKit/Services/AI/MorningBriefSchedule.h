#pragma once

#include <QDateTime>
#include <QTimeZone>

// When the automatic briefing of a day is due.
namespace MorningBriefSchedule {

// Whether `now` is at or after the due time of its day in `zone`: the wall
// clock `minutesAfterMidnight` into the day (the first time after a skipped
// one, the first of a repeated one), or the day's start when the zone cannot
// give that time. It does not know whether the day's brief exists already.
bool isDue(const QDateTime &now, qint64 minutesAfterMidnight, const QTimeZone &zone);
// The due time of the day that holds `now`, by the same rule.
QDateTime dueTime(const QDateTime &now, qint64 minutesAfterMidnight, const QTimeZone &zone);

} // namespace MorningBriefSchedule
