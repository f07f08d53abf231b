/*
 * Asks ICU whether it can resolve a Qt zone's ID and hands that ID back unchanged if so; otherwise
 * it writes the zone's UTC offset at the given instant as a custom ID.
 */
#include "Support/IcuTimeZoneID.h"

#include <unicode/ucal.h>

#include <cstdlib>

namespace IcuTimeZoneID {

QString of(const QTimeZone &zone, const QDateTime &at)
{
    const QString id = QString::fromUtf8(zone.id());
    UChar canonical[128];
    UBool isSystemID = false;
    UErrorCode status = U_ZERO_ERROR;
    ucal_getCanonicalTimeZoneID(reinterpret_cast<const UChar *>(id.utf16()), static_cast<int32_t>(id.size()),
                                canonical, 128, &isSystemID, &status);
    // The canonical name is not used; the call serves as a test of whether ICU knows the ID.
    if (!id.isEmpty() && U_SUCCESS(status))
        return id;
    const int offset = zone.offsetFromUtc(at);
    // The sign is written separately, so the division works on the absolute value: -12600 seconds
    // gives 210 minutes, hence "GMT-03:30".
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("GMT%1%2:%3")
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace IcuTimeZoneID
