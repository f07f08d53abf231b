/*
 * Makes the popup's root views without a parent; the layout of PopupHost adopts them.
 */
#include "App/UI/PopoverRoot.h"

#include "Views/Popover/MenuContentView.h"

#include <QWidget>

namespace PopoverRoot {

namespace {

class EmptyRoot final : public QWidget {
public:
    // The size PopupHost takes; a bare QWidget has no valid hint.
    QSize sizeHint() const override { return {360, 420}; }
};

} // namespace

QWidget *menuContent(AppModel &model)
{
    return new MenuContentView(model);
}

QWidget *placeholder(AppModel &)
{
    auto *view = new EmptyRoot;
    view->setObjectName(QStringLiteral("popoverRoot"));
    return view;
}

} // namespace PopoverRoot
