/*
 * Words the time to a meeting's start from a rounded-up minute count.
 */
#include "Presentation/StatusPillContent.h"

qint64 StatusPillContent::minutesUntil(const QDateTime &start, const QDateTime &now)
{
    // 61 seconds give (61 + 59) / 60 = 2; -61 give -(61 / 60) = -1.
    const qint64 seconds = now.secsTo(start);
    // Ceiling division that also holds for a start already passed.
    return seconds >= 0 ? (seconds + 59) / 60 : -((-seconds) / 60);
}

QString StatusPillContent::label(const QDateTime &start, const QDateTime &now, bool isLive)
{
    if (isLive)
        return tr("Now");
    const qint64 m = minutesUntil(start, now);
    // Also catches a start already passed when isLive is false.
    if (m <= 1)
        return tr("Starting now");
    if (m <= 59)
        return tr("In %1 min").arg(m);
    if (m % 60 == 0)
        return tr("In %1 hr").arg(m / 60);
    return tr("In %1 hr %2 min").arg(m / 60).arg(m % 60);
}
