#include "App/UI/PopupHost.h"

#include "App/UI/ApplicationAccessible.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

PopupHost::PopupHost(QWidget *root, Mode mode) : QWidget(nullptr), m_root(root), m_mode(mode)
{
    // The popup is the app's main window: assistive technology finds it among the app's windows.
    ApplicationAccessible::install();
    setObjectName(QStringLiteral("popupHost"));
    setWindowTitle(QStringLiteral("Quorvanta"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    // The window takes the root view's preferred size and follows it as the content grows and shrinks.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Ctrl+W closes it, as it closes any window.
    auto *closeAction = new QAction(this);
    closeAction->setShortcut(QKeySequence(QKeySequence::Close));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);
    applyFlags();
}

void PopupHost::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();
    m_mode = mode;
    applyFlags();
}

void PopupHost::applyFlags()
{
    if (m_mode == Mode::window) {
        setWindowFlags(Qt::Window);
        return;
    }
    // X11 places a popup where we say and ends it on a click elsewhere (a
    // click on the tray icon then closes it: a natural toggle). Wayland places
    // popups only relative to a parent surface, so there it is a frameless
    // window that the compositor places and that closes when it loses focus.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    else
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
}

std::vector<PopupPlacement::Screen> PopupHost::screens()
{
    std::vector<PopupPlacement::Screen> list;
    for (QScreen *screen : QGuiApplication::screens())
        list.push_back({screen->geometry(), screen->availableGeometry()});
    return list;
}

void PopupHost::open(const std::optional<QRect> &anchor)
{
    if (isVisible())
        return;
    m_anchor = anchor;
    m_side.reset();
    // The root view's height rules read the screen its window is on: the anchor's.
    QScreen *target = QGuiApplication::primaryScreen();
    if (anchor) {
        if (QScreen *at = QGuiApplication::screenAt(anchor->center()))
            target = at;
        else if (const auto nearest = PopupPlacement::screenOf(*anchor, screens())) {
            for (QScreen *each : QGuiApplication::screens()) {
                if (each->geometry() == nearest->geometry)
                    target = each;
            }
        }
    }
    if (target && target != screen())
        setScreen(target);
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    resize(size);
    if (!anchor && target) {
        const QRect area = target->availableGeometry();
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    place();
    show();
    raise();
    activateWindow();
    // A popup opens without a focus widget, and the keys would go nowhere:
    // the root view takes them (it hands them on to its own first field).
    m_root->setFocus(Qt::PopupFocusReason);
}

void PopupHost::place()
{
    if (!m_anchor || m_mode != Mode::popup)
        return;
    const std::vector<PopupPlacement::Screen> list = screens();
    const PopupPlacement::Side side = m_side.value_or(PopupPlacement::side(*m_anchor, list, size()));
    const QPoint at = PopupPlacement::position(*m_anchor, list, size(), side);
    if (at != pos())
        move(at);
}

void PopupHost::showEvent(QShowEvent *event)
{
    // The root view has measured its content for this opening by now (its
    // show event comes first): take the final size before the window is
    // mapped, choose the side for it, and place the popup there.
    if (QLayout *box = layout())
        box->activate();
    if (m_anchor && m_mode == Mode::popup)
        m_side = PopupPlacement::side(*m_anchor, screens(), size());
    place();
    QWidget::showEvent(event);
}

void PopupHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The content grew or shrank (a note unfolded, a search started).
    if (isVisible())
        place();
}

void PopupHost::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window stays visible to Qt; only a real close counts.
    if (!isVisible())
        emit closed();
}

void PopupHost::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_mode == Mode::popup) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PopupHost::event(QEvent *event)
{
    // A popup that loses focus closes, as a transient panel does.
    if (event->type() == QEvent::WindowDeactivate && m_mode == Mode::popup && isVisible()
        && QGuiApplication::platformName() == QLatin1String("wayland"))
        close();
    return QWidget::event(event);
}
