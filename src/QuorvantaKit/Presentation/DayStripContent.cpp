/*
 * Turns counts and flags into the strip's chips, texts and highlight opacity, with no state of its
 * own.
 */
#include "Presentation/DayStripContent.h"

#include <algorithm>

DayStripContent::Chips DayStripContent::chips(qsizetype allDayCount)
{
    Chips result;
    // Five events give 2 chips and "+3"; two give 2 chips and no `more`; a negative count shows
    // none.
    result.shown = std::clamp<qsizetype>(allDayCount, 0, maxChips);
    if (allDayCount > maxChips)
        result.more = tr("+%1").arg(allDayCount - maxChips);
    return result;
}

QString DayStripContent::allDayTooltip()
{
    return tr("All day");
}

QString DayStripContent::briefHelp(bool expanded)
{
    return expanded ? tr("Hide briefing") : tr("Show briefing");
}

qreal DayStripContent::briefCapsuleOpacity(bool expanded, bool hovering)
{
    if (expanded)
        return 0.16;
    return hovering ? 0.1 : 0;
}
