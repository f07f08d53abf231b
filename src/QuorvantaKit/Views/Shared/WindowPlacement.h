#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// How our own small windows (feedback, share, settings, the update check) hold
// their view and where they appear: always inside the work area (the screen
// less its panels) of their screen, frame included.
namespace WindowPlacement {

// The view fills the window, which takes the view's size and keeps it.
void holdFixed(QWidget *window, QWidget *view);
// Sizes the window to its content and centres its frame in the screen's
// available area, moved inside it where it does not fit; without a screen it
// stays where it is.
void centre(QWidget *window, const QScreen *screen);
// Keeps the window's frame inside its screen's available area from now on:
// when it shows, once the window manager has framed it, and whenever its size
// changes (a taller tab, a grown message). A move by the user is left alone.
void keepInside(QWidget *window);

// The top-left corner that puts `frame` inside `area` by the least move; a
// frame taller or wider than the area keeps its top or left edge on the area's
// (the title bar stays reachable).
QPoint inside(const QRect &frame, const QRect &area);
// The frame the window manager puts around a window: its own once it has
// framed the window, until then room for a title bar and borders.
QMargins frameOf(const QWidget *window);
// The largest content a window may have for its frame to fit the work area
// of its screen (of `screen` when given).
QSize room(const QWidget *window, const QScreen *screen = nullptr);

} // namespace WindowPlacement
