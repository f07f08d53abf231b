#pragma once

#include <QImage>
#include <QString>

// The drawn images of the tray item.
namespace MenuBarIcons {

// The free-day calendar with a face: an outline with a header line and round
// eyes, a solid header band with round eyes, or the band with closed, smiling eyes.
enum class FreeStyle { outline, header, happy };

// The free-day image, size × size logical pixels at the device pixel ratio,
// drawn in black on transparency (a template: only its coverage counts).
QImage freeDay(FreeStyle style, qreal size, qreal devicePixelRatio = 1.0);

// The image's accessible description: "No more meetings today", in the interface language.
QString freeDayDescription();

} // namespace MenuBarIcons
