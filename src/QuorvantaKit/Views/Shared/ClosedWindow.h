#pragma once

#include <QWidget>

namespace ClosedWindow {

// Whether the widget's window was shown and has been closed since: a popup
// that closed keeps its views for a while, and what they draw can wait until
// it opens again. A window never shown (views made ahead, or under a test)
// does not count as closed.
inline bool contains(const QWidget *widget)
{
    const QWidget *window = widget->window();
    return window->testAttribute(Qt::WA_WState_ExplicitShowHide) && window->isHidden();
}

} // namespace ClosedWindow
