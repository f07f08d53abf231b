#include "Views/Shared/WindowPlacement.h"

#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace WindowPlacement {

void holdFixed(QWidget *window, QWidget *view)
{
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(view);
}

void centre(QWidget *window, const QScreen *screen)
{
    window->adjustSize();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace WindowPlacement
