#pragma once

#include "Presentation/Theme.h"

#include <QPalette>

// The application palette of a colour scheme, made from the theme's colours,
// so the standard controls (check boxes, combo boxes, tabs, message boxes)
// follow light and dark with the views the theme paints.
namespace AppPalette {

QPalette make(Theme::Scheme scheme);

} // namespace AppPalette
