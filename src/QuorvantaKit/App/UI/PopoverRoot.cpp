#include "App/UI/PopoverRoot.h"

#include <QWidget>

namespace PopoverRoot {

namespace {

class EmptyRoot final : public QWidget {
public:
    QSize sizeHint() const override { return {360, 420}; }
};

} // namespace

QWidget *placeholder(AppModel &)
{
    auto *view = new EmptyRoot;
    view->setObjectName(QStringLiteral("popoverRoot"));
    return view;
}

} // namespace PopoverRoot
