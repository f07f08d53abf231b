/*
 * Maps side, style and hover to plain numbers without state, so callers must ask again when the
 * pointer enters or leaves.
 */
#include "Presentation/ButtonStyle.h"

namespace ButtonStyle {

qreal iconGlyphSize(qreal side)
{
    return 0.46 * side;
}

qreal iconHoverOpacity(bool hovering)
{
    return hovering ? 0.08 : 0.0;
}

qreal pillBackgroundOpacity(PillStyle style, bool hovering)
{
    if (style == PillStyle::prominent)
        return hovering ? 0.85 : 1.0;
    return hovering ? 0.11 : 0.07;
}

} // namespace ButtonStyle
