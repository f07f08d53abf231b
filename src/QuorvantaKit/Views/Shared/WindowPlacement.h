#pragma once

class QScreen;
class QWidget;

// How our own small windows (feedback, share, settings) hold their view and
// where they first appear.
namespace WindowPlacement {

// The view fills the window, which takes the view's size and keeps it.
void holdFixed(QWidget *window, QWidget *view);
// Sizes the window to its content and centres its frame in the screen's
// available area; without a screen it stays where it is.
void centre(QWidget *window, const QScreen *screen);

} // namespace WindowPlacement
