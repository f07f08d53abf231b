#pragma once

// Gives the standard Qt controls (check boxes, combo boxes, tab bars, message
// boxes) the theme's colours through the application palette, so they follow
// light and dark with the views the theme paints.
namespace ApplicationLook {

// Sets the application palette for the theme's current scheme.
void apply();
// Applies now and again whenever the theme's scheme changes.
void follow();

} // namespace ApplicationLook
