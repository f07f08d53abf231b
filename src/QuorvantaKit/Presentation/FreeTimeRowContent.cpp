/*
 * Rounds a gap to whole minutes, then words it as hours, minutes or both.
 */
#include "Presentation/FreeTimeRowContent.h"

#include <cmath>

QString FreeTimeRowContent::length(double seconds)
{
    // Rounding comes before the split so that it can carry into the hours: 3590 seconds become 60
    // minutes and read "1 hr".
    const auto minutes = qint64(std::round(seconds / 60));
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes - 60 * hours;
    if (rest == 0)
        return tr("%1 hr").arg(hours);
    if (hours != 0)
        return tr("%1 hr %2 min").arg(hours).arg(rest);
    return tr("%1 min").arg(rest);
}
