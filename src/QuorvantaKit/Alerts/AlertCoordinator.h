#pragma once

#include "Alerts/AlarmSound.h"
#include "Alerts/AlertPanelPresenting.h"
#include "Alerts/MeetingNotifying.h"
#include "Alerts/SystemQuietState.h"
#include "App/AlertCoordinating.h"
#include "Platform/BrowserOpener.h"
#include "Support/Async.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class UserDefaults;

// Decides on every tick of the model which meetings are due and raises each
// alert once: the alarm sound, the meeting's panel and, when enabled, a
// notification. It holds alerts back while the screen is locked or the
// display sleeps, turns them into passive notifications during
// do-not-disturb, nudges an open panel once as its meeting begins, raises a
// snoozed alert again at the start, and offers a test alert. It warms the
// sound player while a sound may come within `soundWarmAheadSeconds`, so that
// the sound server's connection is open by the time the alarm rings and may
// be closed the rest of the time.
//
// All state is keyed by Meeting::alertKey() (id "@" start seconds), so a
// meeting that moves is alerted anew; snoozes are keyed by meeting id.
// Main thread only. Make it with std::make_shared: the panels' actions hold
// it weakly.
class AlertCoordinator final : public AlertCoordinating, public std::enable_shared_from_this<AlertCoordinator> {
public:
    struct Dependencies {
        std::shared_ptr<Async::Clock> clock;
        UserDefaults *defaults = nullptr;
        std::shared_ptr<SystemQuietState> quiet;
        std::shared_ptr<AlertPanelPresenting> panels;
        std::shared_ptr<MeetingNotifying> notifier;
        std::shared_ptr<SoundPlayer> sound;
        // Opens a meeting's join link; only http and https links are opened.
        std::shared_ptr<BrowserOpener> browser;
    };

    // A snoozed alert: the meeting as last seen, and its start when it was snoozed.
    struct Snooze {
        Meeting meeting;
        QDateTime at;
    };

    static constexpr qint64 dueAfterStartSeconds = 60;
    static constexpr qint64 snoozeKeepSeconds = 300;
    static constexpr qint64 snoozeMinLeadSeconds = 30;
    static constexpr qint64 startNudgedAtFireSeconds = 5;
    static constexpr double nudgeWindowSeconds = 120;
    static constexpr int firedLimit = 500;
    static constexpr int startNudgedLimit = 200;
    // How long before a sound may come (an alert, a snooze's end, an open
    // panel's start) the sound player is warmed: more than the minute between
    // two ticks, so that a tick sees it coming.
    static constexpr qint64 soundWarmAheadSeconds = 120;

    explicit AlertCoordinator(Dependencies deps);
    ~AlertCoordinator() override;

    void setPrepText(PrepText hook) override { m_prepText = std::move(hook); }
    void setOpenNote(OpenNote hook) override { m_openNote = std::move(hook); }
    void setUp() override;
    void check(const std::vector<Meeting> &meetings, const QDateTime &now) override;
    std::optional<QDateTime> nextCheck(const std::vector<Meeting> &meetings, const QDateTime &now) const override;
    void setScheduleChanged(std::function<void()> hook) override { m_scheduleChanged = std::move(hook); }
    void reset() override;
    void postBriefNotification(const DailyBrief &brief) override;
    void postNotice(const QString &title, const QString &body) override;

    void test() override;

    const QSet<QString> &fired() const { return m_fired; }
    const QSet<QString> &startNudged() const { return m_startNudged; }
    const QSet<QString> &quietNotified() const { return m_quietNotified; }
    const std::map<QString, Snooze> &snoozed() const { return m_snoozed; }

private:
    // When check() has something to do next; with `soundsOnly`, only what
    // may play a sound (not the silent end of a snooze).
    std::optional<qint64> nextDue(const std::vector<Meeting> &meetings, qint64 nowMs, bool soundsOnly) const;
    void nudgeStartedPanels(const QDateTime &now);
    void fire(const Meeting &meeting);
    void stopSound() { m_sound.stop(); }
    int leadSeconds() const;
    // Past the limit, keeps only the keys of the listed meetings.
    static void keepListedKeys(QSet<QString> &keys, const std::vector<Meeting> &meetings);

    Dependencies m_deps;
    PrepText m_prepText;
    OpenNote m_openNote;
    std::function<void()> m_scheduleChanged;
    QSet<QString> m_fired;
    QSet<QString> m_startNudged;
    QSet<QString> m_quietNotified;
    std::map<QString, Snooze> m_snoozed;
    AlarmSound m_sound;
};
