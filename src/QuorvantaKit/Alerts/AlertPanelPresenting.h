#pragma once

#include "Models/Meeting.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the alert coordinator needs of the floating alert panels: one panel per
// meeting id, stacked in the order they were shown. Main thread only.
class AlertPanelPresenting {
public:
    // An empty action is one the panel does not offer.
    using Action = std::function<void()>;

    virtual ~AlertPanelPresenting();

    // Shows the meeting's panel, replacing one already open for the same meeting id.
    virtual void show(const Meeting &meeting, const std::optional<QString> &prep, Action onJoin, Action onSnooze,
                      Action onOpenNote, Action onDismiss) = 0;
    // Closes the meeting's panel; nothing when it has none.
    virtual void close(const QString &meetingID) = 0;
    // The meetings of the open panels, in stacking order (oldest first).
    virtual std::vector<Meeting> openMeetings() const = 0;
    // Brings the meeting's panel to the front and flashes it; nothing when it has none.
    virtual void drawAttention(const QString &meetingID) = 0;
    // Whether a panel can appear without taking the keyboard from the window
    // the user types in. Where it cannot, the alert's notification stands in
    // for the panel, with the panel's actions.
    virtual bool showsWithoutFocus() const { return true; }

    // Shows nothing and keeps nothing open: alerts are then heard and notified only.
    static std::shared_ptr<AlertPanelPresenting> none();
};
