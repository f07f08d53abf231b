#pragma once

#include "Models/Meeting.h"
#include "Services/AI/DailyBrief.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the application model needs of the meeting-alert coordinator, which it
// owns and drives: the two hooks it hands over at start-up, the one-time
// set-up, the check of every tick, the reset of an account change and the
// notification of a daily brief; and the settings' test alert.
class AlertCoordinating {
public:
    using PrepText = std::function<std::optional<QString>(const QString &meetingID)>;
    using OpenNote = std::function<void(const QString &meetingID)>;

    virtual ~AlertCoordinating();

    // The prep-note text of a meeting, for the alert preview and notification body.
    virtual void setPrepText(PrepText hook) = 0;
    // What the alert's "Open note" does.
    virtual void setOpenNote(OpenNote hook) = 0;
    // Once at start-up, after the hooks are set.
    virtual void setUp() = 0;
    // Every tick: today's meetings followed by those just after midnight.
    virtual void check(const std::vector<Meeting> &meetings, const QDateTime &now) = 0;
    // Forgets fired, nudged, quietly notified and snoozed alerts, stops the
    // alarm sound and closes every open alert panel.
    virtual void reset() = 0;
    // Posts one notification for a day's brief; fire and forget.
    virtual void postBriefNotification(const DailyBrief &brief) = 0;
    // Posts one notification that tells the user something about the app
    // itself (its settings were reset, say); a click opens the popup.
    virtual void postNotice(const QString &title, const QString &body) = 0;
    // Raises a made-up alert at once, past the quiet state and the fired set.
    virtual void test() = 0;

    // A coordinator that raises nothing. The app's own is built with the
    // alerts, which sit above the model, and handed in by the process entry.
    static std::shared_ptr<AlertCoordinating> inactive();
};
