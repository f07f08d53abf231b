#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <optional>

// Wall-clock times of a day in a time zone, resolved the way a calendar
// resolves them around daylight-saving changes.
namespace ZonedTime {

// The instant of `time` on `date` in `zone`. A time that the clock skips
// gives the first instant after the gap (the moment the clock jumps); a time
// the clock passes twice gives its first occurrence. Absent when the zone or
// the date cannot give one.
std::optional<QDateTime> at(const QDate &date, const QTime &time, const QTimeZone &zone);

} // namespace ZonedTime
