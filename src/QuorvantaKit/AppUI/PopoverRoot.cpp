#include "AppUI/PopoverRoot.h"

#include "App/AppModel.h"
#include "Presentation/PopoverViewState.h"
#include "Views/Popover/MenuContentView.h"

#include <QWidget>

namespace PopoverRoot {

namespace {

class EmptyRoot final : public QWidget {
public:
    QSize sizeHint() const override { return {360, 420}; }
};

} // namespace

QWidget *menuContent(AppModel &model)
{
    // The tray releases the popup's views a while after it closes; the view
    // state lives with the model, so the next opening finds the unfolded
    // meeting and the "Earlier" section as the last one left them.
    const QString name = QStringLiteral("popoverViewState");
    auto *state = model.findChild<PopoverViewState *>(name, Qt::FindDirectChildrenOnly);
    if (!state) {
        state = new PopoverViewState(&model);
        state->setObjectName(name);
    }
    MenuContentView::Dependencies deps;
    deps.state = state;
    return new MenuContentView(model, std::move(deps));
}

QWidget *placeholder(AppModel &)
{
    auto *view = new EmptyRoot;
    view->setObjectName(QStringLiteral("popoverRoot"));
    return view;
}

} // namespace PopoverRoot
