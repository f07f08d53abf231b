#include "Views/Alerts/AlertWindow.h"

#include "Alerts/AlertSurface.h"
#include "Views/Alerts/AlertPanelView.h"
#include "Presentation/Motion.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>
#include <QWindow>

// X11 last: its macros break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

AlertWindow::AlertWindow(AlertPanelView *view) : QWidget(nullptr), m_view(view)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                            | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    // Under a Wayland compositor (XWayland) a window it manages takes the
    // keyboard whatever it asks, and goes where the compositor likes: the
    // panel is left unmanaged, drawn above the others where the app puts it.
    // A utility window of that kind is not given the keyboard on its own.
    if (AlertSurface::panelUnmanaged(AlertSurface::Session::current()))
        flags |= Qt::X11BypassWindowManagerHint;
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(view->meeting().title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->setParent(this);
    adjustSize();
    setFixedSize(sizeHint());

    // A click anywhere on the panel (buttons included) hands it the keyboard.
    view->installEventFilter(this);
    for (QWidget *child : view->findChildren<QWidget *>())
        child->installEventFilter(this);

    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
}

AlertWindow::~AlertWindow() = default;

void AlertWindow::present()
{
    winId(); // the native window exists before it is mapped
    joinAllWorkspaces();
    // Without a compositor the transparent corners would show black: cut them off.
    if (!hasCompositor()) {
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 16, 16);
        setMask(QRegion(card.toFillPolygon().toPolygon()));
    }
    if (!Motion::animates()) {
        setWindowOpacity(1.0);
        show();
        return;
    }
    setWindowOpacity(0.0);
    show();
    m_fade->stop();
    m_fade->setDuration(200);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();
}

void AlertWindow::flash()
{
    raise();
    if (!Motion::animates())
        return;
    auto *group = new QSequentialAnimationGroup(this);
    auto *dip = new QPropertyAnimation(this, "windowOpacity", group);
    dip->setDuration(180);
    dip->setEndValue(0.35);
    auto *back = new QPropertyAnimation(this, "windowOpacity", group);
    back->setDuration(250);
    back->setEndValue(1.0);
    group->addAnimation(dip);
    group->addAnimation(back);
    m_fade->stop();
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void AlertWindow::joinAllWorkspaces()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return; // Wayland and the offscreen platform: the compositor decides
    Display *display = x11->display();
    const auto window = static_cast<::Window>(winId());
    // Every desktop (0xFFFFFFFF) and sticky, as pagers and window managers read it.
    const unsigned long all = 0xFFFFFFFFUL;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&all), 1);
    const Atom states[] = {XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                           XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char *>(states), 4);
    XFlush(display);
}

bool AlertWindow::hasCompositor()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return true; // Wayland composites; the offscreen platform draws alpha
    Display *display = x11->display();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name.constData(), False)) != None;
}

void AlertWindow::acceptFocus()
{
    if (m_acceptsFocus)
        return;
    m_acceptsFocus = true;
    if (QWindow *window = windowHandle()) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        window->requestActivate();
    }
}

bool AlertWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        acceptFocus();
    // Presses on the card's background (not on a button) start a drag.
    if (watched == m_view) {
        // Only mouse events are cast: the view sees every other kind too.
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            break;
        }
        case QEvent::MouseMove: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (m_dragOffset && (mouse->buttons() & Qt::LeftButton))
                move(mouse->globalPosition().toPoint() - *m_dragOffset);
            break;
        }
        case QEvent::MouseButtonRelease:
            m_dragOffset.reset();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AlertWindow::mousePressEvent(QMouseEvent *event)
{
    acceptFocus();
    QWidget::mousePressEvent(event);
}
