#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The zone ID to give ICU's date formats for a Qt zone. ICU reads an ID it
// does not know as GMT without reporting an error, and Qt knows zones that
// ICU does not: a POSIX rule from the TZ variable ("JST-9") or a fixed
// offset ("UTC+05:45").
namespace IcuTimeZoneID {

// The zone's own ID when ICU knows it, else ICU's custom ID for the zone's
// offset at `at` ("GMT+05:45"), which is right for that instant.
QString of(const QTimeZone &zone, const QDateTime &at);

} // namespace IcuTimeZoneID
