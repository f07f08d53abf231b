/*
 * Names theme colours by meaning. Each call reads the current scheme, so a colour kept by a caller
 * goes stale when that changes.
 */
#include "Presentation/Tone.h"

#include "Presentation/Theme.h"

namespace Tone {
QColor error() { return Theme::shared().color(Theme::Color::red); }
QColor warning() { return Theme::shared().color(Theme::Color::orange); }
QColor success() { return Theme::shared().color(Theme::Color::green); }
QColor live() { return Theme::shared().color(Theme::Color::green); }
QColor highlight() { return Theme::shared().color(Theme::Color::orange); }
} // namespace Tone
