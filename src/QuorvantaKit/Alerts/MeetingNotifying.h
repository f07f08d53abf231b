#pragma once

#include "Models/Meeting.h"
#include "Services/AI/DailyBrief.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the alert coordinator needs of the desktop's notifications: a meeting's
// notification (active with an alert, passive during do-not-disturb; both of
// one meeting share one notification, so the active replaces the passive) and
// the daily brief's. Failures are the notifier's to log. Main thread only.
class MeetingNotifying {
public:
    virtual ~MeetingNotifying();

    // Once at start-up.
    virtual void setUp() = 0;
    // `prep` is the notification's body when present.
    virtual void postNotification(const Meeting &meeting, const std::optional<QString> &prep, bool silent) = 0;
    // What the alert panel's buttons do; an empty one is not offered.
    struct AlertActions {
        std::function<void()> join;
        std::function<void()> remind;
        std::function<void()> openNote;
        // The user closed the notification.
        std::function<void()> dismiss;
    };
    // A meeting's alert where no panel can show: its active notification,
    // offering the panel's actions as buttons where the server draws them
    // ("Open note" only with a prep text, as on the panel).
    virtual void postAlert(const Meeting &meeting, const std::optional<QString> &prep, AlertActions actions) = 0;
    virtual void postBriefNotification(const DailyBrief &brief) = 0;
    // A notice about the app itself; a click opens the popup.
    virtual void postNotice(const QString &title, const QString &body) = 0;
    // Takes back every notification posted so far, also those still on their
    // way to the server: the account they are about has gone.
    virtual void withdrawAll() = 0;

    // Posts nothing.
    static std::shared_ptr<MeetingNotifying> none();
};
