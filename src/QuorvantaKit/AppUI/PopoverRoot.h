#pragma once

#include <functional>

class AppModel;
class QWidget;

// The popup's root view, made with the application model. The popup asks the
// view for its preferred size and takes it.
namespace PopoverRoot {

using Factory = std::function<QWidget *(AppModel &model)>;

// The popup's content: the day's header, agenda or connect screen, footer and search.
QWidget *menuContent(AppModel &model);

// An empty root view of the popup's usual size (tests of the tray that need no content).
QWidget *placeholder(AppModel &model);

} // namespace PopoverRoot
