#pragma once

#include <functional>

class AppModel;
class QWidget;

// The popup's root view, made with the application model. The popup asks the
// view for its preferred size and takes it.
namespace PopoverRoot {

using Factory = std::function<QWidget *(AppModel &model)>;

// An empty root view of the popup's usual size, until the popup's own content is built.
QWidget *placeholder(AppModel &model);

} // namespace PopoverRoot
