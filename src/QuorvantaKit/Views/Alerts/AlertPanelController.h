#pragma once

#include "Alerts/AlertPanelPresenting.h"
#include "Support/Async.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AlertWindow;

// The open alert panels: one per meeting id, stacked top to bottom in the
// order they were shown at the top centre of the screen under the pointer,
// clear of the desktop's own notifications.
// Each panel closes itself ten minutes after its meeting's start (at least a
// minute after it appeared); a panel replaced meanwhile is not closed by the
// old one's timer. Screens are read only when a panel is shown or closed.
// Main thread only.
class AlertPanelController final : public QObject, public AlertPanelPresenting {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<Async::Clock> clock;
        // The area the panels stack in: the available geometry of the screen
        // under the pointer (or the primary one); none without a screen.
        std::function<std::optional<QRect>()> availableArea;
        // Where the desktop's own notifications appear on that area, which
        // the panels keep clear of (AlertPanelLayout::notificationArea).
        std::function<std::optional<QRect>(const QRect &available)> notificationArea;
        // Runs `work` after `delayMs` on the main thread unless `context` is
        // gone first (QTimer's single shot unless a test steps time itself).
        std::function<void(qint64 delayMs, QObject *context, std::function<void()> work)> schedule;
        // Whether a window can be shown without taking the keyboard: not when
        // the app draws on Wayland, where the compositor gives a new window
        // the focus and Qt has no surface role that stays out of it.
        std::function<bool()> showsWithoutFocus;
    };

    explicit AlertPanelController(Dependencies deps = {}, QObject *parent = nullptr);
    ~AlertPanelController() override;

    void show(const Meeting &meeting, const std::optional<QString> &prep, Action onJoin, Action onSnooze,
              Action onOpenNote, Action onDismiss) override;
    void close(const QString &meetingID) override;
    std::vector<Meeting> openMeetings() const override;
    void drawAttention(const QString &meetingID) override;
    bool showsWithoutFocus() const override { return m_deps.showsWithoutFocus(); }

    // The panel of a meeting id; null when none is open.
    AlertWindow *panel(const QString &meetingID) const;

private:
    void layout();

    Dependencies m_deps;
    QMap<QString, QPointer<AlertWindow>> m_panels;
    QMap<QString, Meeting> m_meetings;
    QStringList m_order;
};
