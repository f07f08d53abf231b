#pragma once

#include <QRect>

class QScreen;

// The part of a screen that windows may take: without the desktop's panels.
// On X11 it comes from the panels themselves (Platform/DesktopWorkArea), as
// Qt leaves the panels out only on a desktop of one monitor; elsewhere it is
// the screen's available geometry.
namespace ScreenFreeArea {

QRect of(const QScreen *screen);

// A rectangle in the X server's pixels, inside a screen whose logical
// geometry is `screen` at `ratio` device pixels per logical one, in that
// screen's logical coordinates (Qt keeps a screen's corner and divides its
// size), rounded inwards.
QRect logical(const QRect &native, const QRect &screen, qreal ratio);

} // namespace ScreenFreeArea
