/*
 * Uses the singular for exactly 1; 0 takes the plural form.
 */
#include "Presentation/MeetingCount.h"

QString MeetingCount::label(qint64 count)
{
    return count == 1 ? tr("1 meeting") : tr("%1 meetings").arg(count);
}
