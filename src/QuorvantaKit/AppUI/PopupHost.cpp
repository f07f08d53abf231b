#include "AppUI/PopupHost.h"

#include "AppUI/ApplicationAccessible.h"
#include "Views/Shared/ScreenFreeArea.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Where the compositor places the popup and closes it with the focus: on
// Wayland, and for an X11 program under a Wayland compositor (XWayland,
// where Qt has no Wayland plugin): there a popup's pointer grab never sees
// the clicks on Wayland windows, and the tray's click gives no usable point.
bool compositorPlaces()
{
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return true;
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
           || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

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
    // A press outside the popup is passed on by mousePressEvent; Qt's own
    // replay (where the platform has one) would deliver it twice.
    setAttribute(Qt::WA_NoMouseReplay);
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
    // popups only relative to a parent surface, so there (and under XWayland)
    // it is a frameless window that the compositor places and that closes
    // when it loses focus.
    if (compositorPlaces())
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    else
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
}

std::vector<PopupPlacement::Screen> PopupHost::screens()
{
    std::vector<PopupPlacement::Screen> list;
    for (QScreen *screen : QGuiApplication::screens())
        list.push_back({screen->geometry(), ScreenFreeArea::of(screen)});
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
        const QRect area = ScreenFreeArea::of(target);
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    place();
    // The widget that held the keyboard when the popup last closed may still
    // count as the application's focus widget (no other window took it): the
    // opening below would then be no change of focus, and the root view would
    // never hear that the popup opened. Start from no focus.
    if (QWidget *held = focusWidget())
        held->clearFocus();
    show();
    raise();
    activateWindow();
    // A popup opens without a focus widget, and the keys would go nowhere:
    // the root view takes them (it hands them on to its own first field).
    // A window that is not active yet only notes the focus, and hears of it
    // as a mere activation: it is given again once the window is active.
    m_awaitingActivation = !isActiveWindow();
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
    m_awaitingActivation = false;
    QWidget::hideEvent(event);
    // A minimised window stays visible to Qt; only a real close counts.
    if (!isVisible()) {
        // A field of a closed popup keeps no focus: its caret would go on
        // blinking unseen, waking the app twice a second. The next opening
        // gives the keyboard to the root view again.
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
        emit closed();
    }
}

void PopupHost::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_mode == Mode::popup) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopupHost::mousePressEvent(QMouseEvent *event)
{
    // While a popup is open every press comes to it, wherever it lands (on
    // X11 it holds the pointer). One outside closes it, as a click elsewhere
    // does, and Qt drops the press there on X11: a press on another of the
    // app's windows (an alert panel's button) would be lost, and the user
    // would have to click twice. That window gets the whole click at once:
    // the release that follows may still come to the closing popup (while
    // its hold on the pointer is being let go), where it would be lost. The
    // real release, where it then lands on the button, finds it no longer
    // down and does nothing more.
    if (m_mode != Mode::popup || rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const QPointF global = event->globalPosition();
    close();
    QWidget *under = QApplication::widgetAt(global.toPoint());
    if (!under || under->window() == this || under->window()->windowType() == Qt::Popup)
        return;
    QPointer<QWindow> target = under->window()->windowHandle();
    if (!target)
        return;
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, event->button(), event->buttons(),
                      event->modifiers(), event->pointingDevice());
    press.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(target, &press);
    if (!target)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, event->button(),
                        event->buttons() & ~event->button(), event->modifiers(), event->pointingDevice());
    release.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(target, &release);
}

bool PopupHost::event(QEvent *event)
{
    // Sent before the application hands the window's focus widget the
    // keyboard, so the root view takes it as the opening's.
    if (event->type() == QEvent::WindowActivate && m_awaitingActivation) {
        m_awaitingActivation = false;
        const bool handled = QWidget::event(event);
        if (isVisible())
            m_root->setFocus(Qt::PopupFocusReason);
        return handled;
    }
    // A popup that loses focus closes, as a transient panel does.
    if (event->type() == QEvent::WindowDeactivate && m_mode == Mode::popup && isVisible() && compositorPlaces())
        close();
    return QWidget::event(event);
}
