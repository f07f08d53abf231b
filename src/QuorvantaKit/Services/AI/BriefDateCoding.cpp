/*
 * Converts time points between QDateTime and either JSON form, the caller naming the same form for
 * writing and reading.
 */
#include "Services/AI/BriefDateCoding.h"

#include "Support/JSONReader.h"

#include <QTimeZone>

#include <cmath>

namespace BriefDates {

QJsonValue write(const QDateTime &date, BriefDateCoding coding)
{
    if (coding == BriefDateCoding::iso8601)
        return iso8601(date);
    // Subtracting in whole milliseconds keeps the fraction: 978307201500 ms since the Unix epoch
    // leaves 1500, written as 1.5.
    return double(date.toMSecsSinceEpoch() - referenceEpoch * 1000) / 1000.0;
}

QDateTime read(const JSONReader &value, BriefDateCoding coding)
{
    if (coding == BriefDateCoding::iso8601)
        return value.toDate();
    const double seconds = value.toDouble();
    // Rounding absorbs floating-point error from the division in write; the cast below truncates
    // and could otherwise lose a millisecond.
    const double msecs = std::round(seconds * 1000.0);
    // Beyond the years QDateTime can hold the number is no date.
    if (!std::isfinite(msecs) || std::fabs(msecs) > 1.0e17)
        value.fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Date out of range."));
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs) + referenceEpoch * 1000, QTimeZone::utc());
}

std::optional<QDateTime> readOptional(const JSONReader &object, const QString &key, BriefDateCoding coding)
{
    if (auto value = object.optional(key))
        return read(*value, coding);
    return std::nullopt;
}

} // namespace BriefDates
