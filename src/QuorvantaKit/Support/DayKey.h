#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The text key of a calendar day, "yyyy-MM-dd", used for every per-day record.
namespace DayKey {

// The day of the instant in the given time zone.
QString of(const QDateTime &date, const QTimeZone &zone);

} // namespace DayKey
