#pragma once

#include "Presentation/Theme.h"

#include <QPalette>

// The application palette of a colour scheme, made from the theme's colours,
// so the standard controls (check boxes, combo boxes, tabs, message boxes)
// follow light and dark with the views the theme paints.
namespace AppPalette {

QPalette make(Theme::Scheme scheme);

// The palette of one of our own windows (feedback, share) in the theme's
// current scheme: `base` with the window, its controls and their text in the
// theme's colours, and disabled text in `disabledText`.
QPalette window(QPalette base, Theme::Color disabledText);

} // namespace AppPalette
