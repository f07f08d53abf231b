/*
 * Maps a collapsible section's open and hovered states to the tooltip, chevron angle and
 * background opacity of its header, and keeps no state itself.
 */
#include "Presentation/DisclosureHeaderContent.h"

QString DisclosureHeaderContent::tooltip(bool expanded)
{
    return expanded ? tr("Collapse") : tr("Expand");
}

qreal DisclosureHeaderContent::chevronDegrees(bool expanded)
{
    return expanded ? 90.0 : 0.0;
}

qreal DisclosureHeaderContent::backgroundOpacity(bool hovering)
{
    return hovering ? 0.08 : 0.04;
}

QString DisclosureHeaderContent::countText(qint64 count)
{
    return QString::number(count);
}
