#pragma once

// Fakes of what the alert coordinator drives: the panels and the notifications.

#include "Alerts/AlertPanelPresenting.h"
#include "Alerts/MeetingNotifying.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace QuorvantaTest {

// Keeps the open panels in showing order, as the real panels do, and records
// every call. A test presses a panel's buttons through its actions.
class FakeAlertPanels final : public AlertPanelPresenting {
public:
    struct Panel {
        Meeting meeting;
        std::optional<QString> prep;
        Action onJoin, onSnooze, onOpenNote, onDismiss;
    };

    void show(const Meeting &meeting, const std::optional<QString> &prep, Action onJoin, Action onSnooze,
              Action onOpenNote, Action onDismiss) override
    {
        ++shows;
        erase(meeting.id);
        open.push_back({meeting, prep, std::move(onJoin), std::move(onSnooze), std::move(onOpenNote), std::move(onDismiss)});
    }
    void close(const QString &meetingID) override
    {
        closed.push_back(meetingID);
        erase(meetingID);
    }
    std::vector<Meeting> openMeetings() const override
    {
        std::vector<Meeting> out;
        for (const Panel &panel : open)
            out.push_back(panel.meeting);
        return out;
    }
    void drawAttention(const QString &meetingID) override { attention.push_back(meetingID); }
    bool showsWithoutFocus() const override { return withoutFocus; }

    // The open panel of a meeting id; null when none.
    Panel *panel(const QString &meetingID)
    {
        const auto found = std::find_if(open.begin(), open.end(), [&](const Panel &p) { return p.meeting.id == meetingID; });
        return found == open.end() ? nullptr : &*found;
    }

    std::vector<Panel> open;
    // False: the desktop would give a panel the keyboard (Wayland).
    bool withoutFocus = true;
    int shows = 0;
    QStringList closed;
    QStringList attention;

private:
    void erase(const QString &id)
    {
        open.erase(std::remove_if(open.begin(), open.end(), [&](const Panel &p) { return p.meeting.id == id; }), open.end());
    }
};

// Records the notifications posted; the active and passive ones of a meeting
// share its alert key, so `shown` keeps the last of each key.
class FakeMeetingNotifier final : public MeetingNotifying {
public:
    struct Posted {
        Meeting meeting;
        std::optional<QString> prep;
        bool silent = false;
        // Those of an alert that stands in for the panel; none otherwise.
        std::optional<AlertActions> actions;
    };

    void setUp() override { ++setUps; }
    void postNotification(const Meeting &meeting, const std::optional<QString> &prep, bool silent) override
    {
        posted.push_back({meeting, prep, silent});
    }
    void postAlert(const Meeting &meeting, const std::optional<QString> &prep, AlertActions actions) override
    {
        posted.push_back({meeting, prep, false, std::move(actions)});
    }
    void postBriefNotification(const DailyBrief &brief) override { briefs.push_back(brief); }
    void postNotice(const QString &title, const QString &body) override { notices.push_back({title, body}); }
    void withdrawAll() override { ++withdrawals; }

    // The notification showing for an alert key: the last posted under it.
    std::optional<Posted> shown(const QString &alertKey) const
    {
        for (auto it = posted.rbegin(); it != posted.rend(); ++it)
            if (it->meeting.alertKey() == alertKey)
                return *it;
        return std::nullopt;
    }

    int setUps = 0;
    int withdrawals = 0;
    std::vector<std::pair<QString, QString>> notices;
    std::vector<Posted> posted;
    std::vector<DailyBrief> briefs;
};

} // namespace QuorvantaTest
