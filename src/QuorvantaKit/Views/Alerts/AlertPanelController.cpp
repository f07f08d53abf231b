/*
 * Opens, stacks and removes the alert windows. m_panels, m_meetings and m_order hold the same ids:
 * show() adds to the three together and close() takes out of the three together, so any new way in
 * or out must do the same. Both run layout(), which works out the positions afresh from m_order.
 * Time, screens and the timer are reached through m_deps, whose empty members the constructor
 * fills.
 */
#include "Views/Alerts/AlertPanelController.h"

#include "Alerts/AlertPanelLayout.h"
#include "Alerts/AlertSurface.h"
#include "Views/Alerts/AlertPanelView.h"
#include "Views/Alerts/AlertWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

std::optional<QRect> pointerScreenArea()
{
    // screenAt() gives null when the pointer lies on no screen, hence the primary one next; with
    // no screen at all the empty result makes layout() leave the windows where they are.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

} // namespace

AlertPanelController::AlertPanelController(Dependencies deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    // Empty members get their real implementation here, so the methods call them without a check.
    if (!m_deps.clock)
        m_deps.clock = Async::Clock::system();
    if (!m_deps.availableArea)
        m_deps.availableArea = &pointerScreenArea;
    if (!m_deps.showsWithoutFocus)
        m_deps.showsWithoutFocus = [] {
            return AlertSurface::way(AlertSurface::Session::current()) == AlertSurface::Way::panel;
        };
    if (!m_deps.notificationArea)
        m_deps.notificationArea = [](const QRect &available) {
            return AlertPanelLayout::notificationArea(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), available);
        };
    if (!m_deps.schedule)
        m_deps.schedule = [](qint64 delayMs, QObject *context, std::function<void()> work) {
            // With `context` given, Qt drops the call once that object is destroyed; show() relies
            // on this, as its work captures the controller.
            QTimer::singleShot(std::chrono::milliseconds(delayMs), context, std::move(work));
        };
}

AlertPanelController::~AlertPanelController()
{
    // The windows are not created as children of the controller, so it deletes them itself; one
    // already gone reads as null, which delete ignores.
    for (const QPointer<AlertWindow> &panel : std::as_const(m_panels))
        delete panel.data();
}

void AlertPanelController::show(const Meeting &meeting, const std::optional<QString> &prep, Action onJoin,
                                Action onSnooze, Action onOpenNote, Action onDismiss)
{
    const QString id = meeting.id;
    // Showing an id that is already open replaces its panel and moves it to the end: with a, b
    // open, showing a again gives b, a.
    close(id);

    auto *view = new AlertPanelView(meeting, prep, std::move(onJoin), std::move(onSnooze), std::move(onOpenNote),
                                    std::move(onDismiss), std::nullopt, m_deps.clock);
    auto *window = new AlertWindow(view);
    m_panels.insert(id, window);
    m_meetings.insert(id, meeting);
    m_order.append(id);

    layout();
    window->present();

    const qint64 delay = AlertPanelLayout::autoCloseDelayMs(meeting.start, m_deps.clock->now());
    QPointer<AlertWindow> shown(window);
    m_deps.schedule(delay, this, [this, id, shown] {
        // Only the very panel this timer was set for: a replacement keeps its own time.
        if (shown && m_panels.value(id) == shown)
            close(id);
    });
}

void AlertPanelController::close(const QString &meetingID)
{
    const auto found = m_panels.find(meetingID);
    if (found == m_panels.end())
        return;
    // The id is forgotten before the window is hidden, so a second close() for it returns at the
    // check above.
    QPointer<AlertWindow> panel = found.value();
    m_panels.erase(found);
    m_meetings.remove(meetingID);
    m_order.removeAll(meetingID);
    if (panel) {
        panel->hide();
        // Deleted later: the panel's own button may be what runs this.
        panel->deleteLater();
    }
    layout();
}

std::vector<Meeting> AlertPanelController::openMeetings() const
{
    // Walks m_order because the map alone would give the meetings sorted by id.
    std::vector<Meeting> out;
    for (const QString &id : m_order) {
        const auto found = m_meetings.constFind(id);
        if (found != m_meetings.constEnd())
            out.push_back(*found);
    }
    return out;
}

void AlertPanelController::drawAttention(const QString &meetingID)
{
    if (AlertWindow *window = panel(meetingID))
        window->flash();
}

AlertWindow *AlertPanelController::panel(const QString &meetingID) const { return m_panels.value(meetingID).data(); }

void AlertPanelController::layout()
{
    const std::optional<QRect> area = m_deps.availableArea();
    if (!area)
        return;
    std::vector<AlertWindow *> windows;
    // Both lists skip a window that is gone, so index i means the same panel in each; the loop
    // below needs one origin per size.
    std::vector<QSize> sizes;
    for (const QString &id : std::as_const(m_order)) {
        if (AlertWindow *window = panel(id)) {
            windows.push_back(window);
            sizes.push_back(window->size());
        }
    }
    const std::vector<QPoint> origins = AlertPanelLayout::origins(*area, sizes, m_deps.notificationArea(*area));
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->move(origins[i]);
}
