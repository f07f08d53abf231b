#pragma once

#include <QtGlobal>

// The shared buttons' measures and hover tints (opacities of a colour).
namespace ButtonStyle {

// IconButton, CopyButton and JoinButton: a symbol of 0.46 × the side on a
// circle of the primary colour that shows only under the pointer.
qreal iconGlyphSize(qreal side);
qreal iconHoverOpacity(bool hovering);

// PillButton: `prominent` fills with its colour (lighter under the pointer),
// `subtle` with a faint primary tint (darker under the pointer).
enum class PillStyle { prominent, subtle };
qreal pillBackgroundOpacity(PillStyle style, bool hovering);
constexpr qreal pillHeight = 28;
constexpr qreal pillPadding = 12;
constexpr qreal pillSpacing = 4;
constexpr qreal pillGlyphSize = 10.5;
constexpr qreal pillBadgeSize = 15;

} // namespace ButtonStyle
