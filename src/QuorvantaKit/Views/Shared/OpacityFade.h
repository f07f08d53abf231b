#pragma once

#include "Presentation/Motion.h"

#include <optional>

class QWidget;

// A widget coming into view from transparent to opaque along a curve. The
// opacity effect exists only while the fade runs, so a widget at rest draws
// as usual. Without a curve (reduced motion) nothing happens.
namespace OpacityFade {

void in(QWidget *widget, const std::optional<Motion::Curve> &curve);
// A widget leaving: it fades from its opacity to transparent where it stands,
// taking no clicks, and is deleted at the end. Without a curve, or when it is
// not on screen, it is deleted at once.
void outAndDelete(QWidget *widget, const std::optional<Motion::Curve> &curve);
// Whether a fade of the widget runs now.
bool isFading(const QWidget *widget);

} // namespace OpacityFade
