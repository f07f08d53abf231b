#pragma once

#include "Models/GCalEvent.h"
#include "Models/Meeting.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>

// Turns Calendar events into meetings. It decides which events count as
// meetings, how their times are read, how texts and attendees are cleaned,
// who the user is in the event and which link joins it. Pure: a failure is a
// dropped event or an absent field, never an error.
namespace EventMapper {

// Event types that are not meetings; compared exactly.
const QSet<QString> &ignoredEventTypes();

// The meeting of an event read from the calendar `calendarID`, or none when
// the event is cancelled, of an ignored type or without a readable start and
// end. All-day dates are placed at the start of their day in `zone`.
std::optional<Meeting> meeting(const GCalEvent &event, const QString &calendarID, const QTimeZone &zone);

// An RFC 3339 date-time with a zone designator ("Z" or "+09:00"), with or
// without fractional seconds; the instant in UTC. Anything else gives none.
std::optional<QDateTime> parseDateTime(const QString &text);

// A "yyyy-MM-dd" date: the first instant of that day in `zone`, in UTC.
std::optional<QDateTime> parseDay(const QString &text, const QTimeZone &zone);

} // namespace EventMapper
