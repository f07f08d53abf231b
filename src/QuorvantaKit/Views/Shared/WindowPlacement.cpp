#include "Views/Shared/WindowPlacement.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Until the window manager has framed a window its frame is unknown: room for
// the tallest common title bar and thin borders.
constexpr QMargins assumedFrame(4, 40, 4, 4);

// Moves a window back inside its screen's work area when it shows, when the
// window manager frames it, and when its size changes.
class Keeper final : public QObject {
public:
    static constexpr const char *name = "workAreaKeeper";

    explicit Keeper(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(name));
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            m_settling = true;
            fit();
            break;
        case QEvent::Move:
            // The window manager's first placement, frame included; later
            // moves are the user's.
            if (m_settling && m_window->isVisible()) {
                fit();
                m_settling = !framed();
            }
            break;
        case QEvent::Resize:
            if (m_window->isVisible())
                fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool framed() const
    {
        const QWindow *handle = m_window->windowHandle();
        return handle && !handle->frameMargins().isNull();
    }

    void fit()
    {
        const QScreen *screen = m_window->screen();
        if (!screen)
            return;
        const QMargins frame = WindowPlacement::frameOf(m_window);
        const QRect outer(m_window->frameGeometry().topLeft(), m_window->size().grownBy(frame));
        const QPoint corner = WindowPlacement::inside(outer, screen->availableGeometry());
        if (corner != outer.topLeft())
            m_window->move(corner);
    }

    QPointer<QWidget> m_window;
    bool m_settling = false;
};

} // namespace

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
    const QRect area = screen->availableGeometry();
    QRect frame(QPoint(0, 0), window->size().grownBy(frameOf(window)));
    frame.moveCenter(area.center());
    window->move(inside(frame, area));
}

void keepInside(QWidget *window)
{
    if (window && !window->findChild<QObject *>(QLatin1String(Keeper::name), Qt::FindDirectChildrenOnly))
        new Keeper(window);
}

QPoint inside(const QRect &frame, const QRect &area)
{
    const auto axis = [](int start, int length, int areaStart, int areaLength) {
        // Past the far edge: back by the overflow, but never before the near edge.
        const int end = std::min(start, areaStart + areaLength - length);
        return std::max(end, areaStart);
    };
    return {axis(frame.x(), frame.width(), area.x(), area.width()),
            axis(frame.y(), frame.height(), area.y(), area.height())};
}

QMargins frameOf(const QWidget *window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QWindow *handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    return assumedFrame;
}

QSize room(const QWidget *window, const QScreen *screen)
{
    if (!screen)
        screen = window->screen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return screen->availableGeometry().size().shrunkBy(frameOf(window));
}

} // namespace WindowPlacement
