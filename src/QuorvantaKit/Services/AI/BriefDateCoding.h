#pragma once

#include <QDateTime>
#include <QJsonValue>

#include <optional>

class JSONReader;

// How the daily-brief records write their time points. The brief store keeps
// them as a JSON number of seconds since 1 January 2001 00:00 UTC (the
// default); a record file would write ISO 8601 text instead.
enum class BriefDateCoding { referenceSeconds, iso8601 };

namespace BriefDates {

// Seconds between the Unix epoch and 1 January 2001 00:00 UTC.
inline constexpr qint64 referenceEpoch = 978307200;

QJsonValue write(const QDateTime &date, BriefDateCoding coding);
// A required time point in the given form; another form or type fails.
QDateTime read(const JSONReader &value, BriefDateCoding coding);
// An optional time point: absent when the key is missing or null.
std::optional<QDateTime> readOptional(const JSONReader &object, const QString &key, BriefDateCoding coding);

} // namespace BriefDates
