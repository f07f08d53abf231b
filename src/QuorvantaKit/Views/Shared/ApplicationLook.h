#pragma once

// Gives the standard Qt controls (check boxes, combo boxes, tab bars, message
// boxes, tooltips) the theme's colours through the application palette, so
// they follow light and dark with the views the theme paints, and push buttons
// room around their text.
namespace ApplicationLook {

// What push buttons with a title get each side beyond the style's own margin.
inline constexpr int extraButtonPadding = 8;

// Sets the application palette for the theme's current scheme.
void apply();
// Applies now and again whenever the theme's scheme changes.
void follow();

} // namespace ApplicationLook
