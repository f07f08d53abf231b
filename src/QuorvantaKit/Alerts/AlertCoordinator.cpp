/*
 * Turns the meeting list and the time into alerts. check() nudges open panels, collects the
 * meetings in their alert window, prunes snoozes, lets the quiet state and AlertGate decide, and
 * hands what may ring to fire(). The actions fire() gives to a panel or notification come back
 * into this object, and the snooze action stores an entry that a later check() raises. nextDue()
 * repeats the time and key conditions of check() without changing state, so a change to one must
 * be made in the other, or the next check comes at the wrong time.
 */
#include "Alerts/AlertCoordinator.h"

#include "Alerts/AlertGate.h"
#include "Alerts/AlertPlanner.h"
#include "Support/AppSettings.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QUuid>

#include <algorithm>

namespace {

void logAlert(Log::Level level, const QString &event, const Log::Fields &fields)
{
    Log::shared().write(level, Log::Category::alerts, event, std::nullopt, fields);
}

// Whole seconds from `now` to the start, truncated toward zero.
qint64 secondsToStart(const Meeting &meeting, const QDateTime &now)
{
    // A start 90.9 s ahead gives 90, and one 0.9 s past gives 0.
    return (meeting.start.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 1000;
}

// Fills each dependency left unset, so the methods use them without a null test. Panels and
// notifier fall back to none(), the others to the shared or system ones.
AlertCoordinator::Dependencies completed(AlertCoordinator::Dependencies deps)
{
    if (!deps.clock)
        deps.clock = Async::Clock::system();
    if (!deps.defaults)
        deps.defaults = &UserDefaults::shared();
    if (!deps.quiet)
        deps.quiet = SystemQuietState::system();
    if (!deps.panels)
        deps.panels = AlertPanelPresenting::none();
    if (!deps.notifier)
        deps.notifier = MeetingNotifying::none();
    if (!deps.sound)
        deps.sound = SoundPlayer::system();
    if (!deps.browser)
        deps.browser = BrowserOpener::system();
    return deps;
}

} // namespace

// m_sound is built from the completed m_deps, which works because the class declares m_deps before
// m_sound; members are initialised in that order.
AlertCoordinator::AlertCoordinator(Dependencies deps)
    : m_deps(completed(std::move(deps))), m_sound(m_deps.sound, m_deps.clock, *m_deps.defaults)
{
}

AlertCoordinator::~AlertCoordinator() = default;

void AlertCoordinator::setUp() { m_deps.notifier->setUp(); }

void AlertCoordinator::postBriefNotification(const DailyBrief &brief) { m_deps.notifier->postBriefNotification(brief); }

void AlertCoordinator::postNotice(const QString &title, const QString &body) { m_deps.notifier->postNotice(title, body); }

int AlertCoordinator::leadSeconds() const
{
    return static_cast<int>(AppSettings::alertLeadMinutes(*m_deps.defaults)) * 60;
}

void AlertCoordinator::check(const std::vector<Meeting> &meetings, const QDateTime &now)
{
    // The sound player gets ready while a sound may come soon (the tick that
    // calls this comes at least once a minute); left alone, it closes its
    // connection to the sound server after a while.
    if (const std::optional<qint64> sound = nextDue(meetings, now.toMSecsSinceEpoch(), true);
        sound && *sound <= now.toMSecsSinceEpoch() + soundWarmAheadSeconds * 1000)
        m_deps.sound->warm();

    // Runs before anything is fired, so an alarm raised further down replaces the nudge's single
    // play before the event loop has started it.
    nudgeStartedPanels(now);

    const qint64 leadMs = qint64(leadSeconds()) * 1000;
    const bool skipDeclined = m_deps.defaults->boolean(AppSettings::Key::calendarSkipDeclined);
    const qint64 nowMs = now.toMSecsSinceEpoch();

    std::vector<Meeting> due;
    for (const Meeting &meeting : meetings) {
        if (meeting.isAllDay || (skipDeclined && meeting.isDeclined()))
            continue;
        const qint64 startMs = meeting.start.toMSecsSinceEpoch();
        // The window is half open: with a lead of 2 minutes and a start at 10:00:00, a meeting is
        // due from 9:58:00 until just before 10:01:00. One first seen 30 s after its start
        // therefore still rings.
        if (nowMs < startMs - leadMs || nowMs >= startMs + dueAfterStartSeconds * 1000)
            continue;
        // Only alerts that have rung are skipped. A meeting held back by a quiet state is not in
        // m_fired and comes up again on each check until its window closes.
        if (m_fired.contains(meeting.alertKey()))
            continue;
        due.push_back(meeting);
    }

    for (auto it = m_snoozed.begin(); it != m_snoozed.end();) {
        // A snooze for a 10:00:00 start is kept through 10:05:00.000 and dropped from the next
        // millisecond on.
        if (nowMs > it->second.meeting.start.toMSecsSinceEpoch() + snoozeKeepSeconds * 1000) {
            logAlert(Log::Level::info, QStringLiteral("snooze.expired"), {{QStringLiteral("meeting"), Log::ref(it->first)}});
            it = m_snoozed.erase(it);
        } else {
            ++it;
        }
    }

    if (!m_snoozed.empty()) {
        std::map<QString, const Meeting *> byID;
        for (const Meeting &meeting : meetings)
            byID.emplace(meeting.id, &meeting); // the first of an id wins
        for (auto it = m_snoozed.begin(); it != m_snoozed.end();) {
            const auto found = byID.find(it->first);
            std::optional<QString> dropped;
            // A snooze survives only while its id is listed with the same alert key. A moved start
            // changes the key, so the meeting then goes through the ordinary window as a new
            // alert.
            if (found == byID.end())
                dropped = QStringLiteral("gone");
            else if (found->second->alertKey() != it->second.meeting.alertKey()
                     || (skipDeclined && found->second->isDeclined()))
                dropped = QStringLiteral("changed");
            if (dropped) {
                logAlert(Log::Level::info, QStringLiteral("snooze.dropped"),
                    {{QStringLiteral("meeting"), Log::ref(it->first)}, {QStringLiteral("reason"), *dropped}});
                it = m_snoozed.erase(it);
            } else {
                // Takes over edits that leave the key alone, so the alert is raised with the
                // meeting's current details.
                it->second.meeting = *found->second;
                ++it;
            }
        }
    }

    // The ids are collected first because raising a snooze erases its entry, which must not happen
    // while the map is being walked.
    std::vector<QString> dueSnoozes;
    for (const auto &[id, snooze] : m_snoozed)
        if (snooze.at.toMSecsSinceEpoch() <= nowMs)
            dueSnoozes.push_back(id);

    // Nothing to raise: the quiet state (display, session and desktop queries) is not asked.
    if (due.empty() && dueSnoozes.empty())
        return;

    const std::optional<QuietReason> quiet = m_deps.quiet->current();
    // With a locked screen or a sleeping display both lists are empty and nothing is recorded, so
    // the meetings stay due.
    const AlertGate::Split split = AlertGate::split(due, quiet, m_quietNotified);

    // The list holds only meetings not yet notified, so a long focus time does not log the same
    // ones at every check.
    if (quiet && !split.silentNotify.empty())
        logAlert(Log::Level::notice, QStringLiteral("alarm.suppressed"),
            {{QStringLiteral("reason"), rawValue(*quiet)},
             {QStringLiteral("count"), static_cast<qlonglong>(split.silentNotify.size())}});

    const bool notify = m_deps.defaults->boolean(AppSettings::Key::alertSystemNotification);
    for (const Meeting &meeting : split.silentNotify) {
        // Recorded even when notifications are switched off. The key does not go into m_fired, so
        // the meeting still rings if the quiet time ends within its window.
        m_quietNotified.insert(meeting.alertKey());
        if (notify)
            m_deps.notifier->postNotification(meeting, m_prepText ? m_prepText(meeting.id) : std::nullopt, true);
    }

    for (const Meeting &meeting : split.ring) {
        // Marked before raising, so that a check() entered from within fire() would not raise it a
        // second time.
        m_fired.insert(meeting.alertKey());
        fire(meeting);
    }

    // Snoozes wait out every quiet reason, focus included, and get no passive notification; they
    // stay in the map until raised, dropped or expired.
    if (!quiet) {
        for (const QString &id : dueSnoozes) {
            const auto found = m_snoozed.find(id);
            if (found == m_snoozed.end())
                continue;
            // Copied out because erase() destroys the entry, while fire() still needs the meeting.
            const Meeting meeting = found->second.meeting;
            m_snoozed.erase(found);
            fire(meeting);
        }
    }

    // Cut back in one step to the keys of the meetings still in the list: a
    // meeting of the list that has rung stays so. The quietly notified keys
    // are kept until a reset, so that a meeting that leaves the list and
    // comes back during the same quiet time gets no second notification.
    keepListedKeys(m_fired, meetings);
}

std::optional<QDateTime> AlertCoordinator::nextCheck(const std::vector<Meeting> &meetings, const QDateTime &now) const
{
    const std::optional<qint64> next = nextDue(meetings, now.toMSecsSinceEpoch(), false);
    if (!next)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*next, Qt::UTC);
}

// Keeps the earliest of all candidate times; none means that nothing is pending. Times already
// past are raised to `nowMs`, so overdue work asks for a check at once.
std::optional<qint64> AlertCoordinator::nextDue(const std::vector<Meeting> &meetings, qint64 nowMs,
                                                bool soundsOnly) const
{
    std::optional<qint64> next;
    const auto consider = [&next](qint64 ms) {
        if (!next || ms < *next)
            next = ms;
    };

    // An alert at its time; one due but not raised (held back by the quiet state) now.
    const qint64 leadMs = qint64(leadSeconds()) * 1000;
    const bool skipDeclined = m_deps.defaults->boolean(AppSettings::Key::calendarSkipDeclined);
    for (const Meeting &meeting : meetings) {
        if (meeting.isAllDay || (skipDeclined && meeting.isDeclined()))
            continue;
        const qint64 startMs = meeting.start.toMSecsSinceEpoch();
        if (nowMs >= startMs + dueAfterStartSeconds * 1000 || m_fired.contains(meeting.alertKey()))
            continue;
        // With a 2 minute lead and a 10:00 start, this gives 9:58 when asked at 9:50, and 9:59
        // when asked at 9:59 with the alert still not raised.
        consider(std::max(startMs - leadMs, nowMs));
    }
    // A snooze raises its alert again at its time and is forgotten (silently) a while after the start.
    for (const auto &[id, snooze] : m_snoozed) {
        consider(std::max(snooze.at.toMSecsSinceEpoch(), nowMs));
        // The extra millisecond matches the strict comparison in check(); without it the check
        // would come just too early to expire the snooze.
        if (!soundsOnly)
            consider(snooze.meeting.start.toMSecsSinceEpoch() + snoozeKeepSeconds * 1000 + 1);
    }
    // An open panel is nudged as its meeting begins.
    for (const Meeting &meeting : m_deps.panels->openMeetings()) {
        const qint64 startMs = meeting.start.toMSecsSinceEpoch();
        if (startMs > nowMs && !m_startNudged.contains(meeting.alertKey()))
            consider(startMs);
    }
    return next;
}

// Does nothing up to the limit. Beyond it the set becomes its overlap with the list, which can
// itself exceed the limit if that many listed meetings have rung.
void AlertCoordinator::keepListedKeys(QSet<QString> &keys, const std::vector<Meeting> &meetings)
{
    if (keys.size() <= firedLimit)
        return;
    QSet<QString> kept;
    for (const Meeting &meeting : meetings) {
        const QString key = meeting.alertKey();
        if (keys.contains(key))
            kept.insert(key);
    }
    keys = std::move(kept);
}

void AlertCoordinator::nudgeStartedPanels(const QDateTime &now)
{
    const std::vector<Meeting> open = m_deps.panels->openMeetings();
    if (open.empty())
        return;
    const std::vector<Meeting> batch = AlertPlanner::startNudges(open, now, m_startNudged, nudgeWindowSeconds);
    if (batch.empty())
        return;

    const std::optional<QuietReason> quiet = m_deps.quiet->current();
    // Focus is not counted as hidden: the panel is still drawn attention to, only without the
    // sound.
    const bool hidden = quiet == QuietReason::screenLocked || quiet == QuietReason::displayAsleep;
    for (const Meeting &meeting : batch) {
        // Marked even when hidden, so unlocking the screen a little later brings no late nudge.
        m_startNudged.insert(meeting.alertKey());
        if (hidden)
            continue;
        logAlert(Log::Level::info, QStringLiteral("alarm.start_nudge"),
            {{QStringLiteral("meeting"), Log::ref(meeting.id)}, {QStringLiteral("sound"), !quiet.has_value()}});
        m_deps.panels->drawAttention(meeting.id);
    }
    // One play serves the whole batch, and it replaces an alarm still running.
    if (!quiet)
        m_sound.play(1);

    // Cut back in one step, keeping the keys of the panels still open (those
    // nudged earlier and those shown at their start): they must not be
    // nudged again.
    if (m_startNudged.size() > startNudgedLimit) {
        QSet<QString> kept;
        for (const Meeting &meeting : open) {
            const QString key = meeting.alertKey();
            if (m_startNudged.contains(key))
                kept.insert(key);
        }
        for (const Meeting &meeting : batch)
            kept.insert(meeting.alertKey());
        m_startNudged = std::move(kept);
    }
}

// Raises one alert without asking the quiet state or touching m_fired; the caller has settled
// both. It reads the clock itself because test() calls it too.
void AlertCoordinator::fire(const Meeting &meeting)
{
    const QDateTime now = m_deps.clock->now();
    logAlert(Log::Level::info, QStringLiteral("alarm.fired"),
        {{QStringLiteral("meeting"), Log::ref(meeting.id)},
         {QStringLiteral("lead_s"), static_cast<qlonglong>(secondsToStart(meeting, now))}});

    // A stored 0 still plays once, and 25 is cut to 10.
    const qint64 repeats = std::clamp<qint64>(m_deps.defaults->integer(AppSettings::Key::alertSoundRepeats), 1, 10);
    m_sound.play(static_cast<int>(repeats));

    // An alert raised this close to the start, or after it, counts as the start nudge too. A
    // snooze raised at its meeting's start falls under this, so its panel is not nudged straight
    // afterwards.
    if (meeting.start.toMSecsSinceEpoch() - now.toMSecsSinceEpoch() <= startNudgedAtFireSeconds * 1000)
        m_startNudged.insert(meeting.alertKey());

    const qint64 msToStart = meeting.start.toMSecsSinceEpoch() - m_deps.clock->now().toMSecsSinceEpoch();
    const std::optional<QString> prep = m_prepText ? m_prepText(meeting.id) : std::nullopt;

    // The panels are owned through m_deps and keep these actions, so a strong pointer here would
    // form a cycle and keep the coordinator alive.
    const std::weak_ptr<AlertCoordinator> weak = weak_from_this();
    const QString id = meeting.id;

    // Stays empty for a meeting without a link.
    AlertPanelPresenting::Action onJoin;
    if (meeting.joinURL) {
        // The link and the browser are captured by value, so joining works even after the
        // coordinator is gone; only the sound and panel steps are then skipped.
        onJoin = [weak, id, url = *meeting.joinURL, browser = m_deps.browser] {
            const auto self = weak.lock();
            if (self)
                self->stopSound();
            // Only an http or https link is opened.
            browser->open(url);
            if (self)
                self->m_deps.panels->close(id);
        };
    }
    AlertPanelPresenting::Action onSnooze;
    // Stays empty with 30 s or less to go, when a reminder at the start would follow almost at
    // once.
    if (msToStart > snoozeMinLeadSeconds * 1000) {
        onSnooze = [weak, meeting] {
            if (const auto self = weak.lock()) {
                self->stopSound();
                // Replaces an earlier snooze of the same meeting. After an alert from check() the
                // key is still in m_fired, so only the snooze path raises it again.
                self->m_snoozed[meeting.id] = Snooze{meeting, meeting.start};
                self->m_deps.panels->close(meeting.id);
                // The snooze adds a new time to nextCheck(), so the hook is told once the entry is
                // in place.
                if (self->m_scheduleChanged)
                    self->m_scheduleChanged();
            }
        };
    }
    AlertPanelPresenting::Action onOpenNote = [weak, id] {
        if (const auto self = weak.lock()) {
            self->stopSound();
            self->m_deps.panels->close(id);
            if (self->m_openNote)
                self->m_openNote(id);
        }
    };
    AlertPanelPresenting::Action onDismiss = [weak, id] {
        if (const auto self = weak.lock()) {
            self->stopSound();
            self->m_deps.panels->close(id);
        }
    };
    // A panel that would take the keyboard from the user's window (and the
    // words typed into it) is left out: the notification stands in for it,
    // with the panel's actions.
    if (!m_deps.panels->showsWithoutFocus()) {
        m_deps.notifier->postAlert(meeting, prep,
                                   {std::move(onJoin), std::move(onSnooze), std::move(onOpenNote), std::move(onDismiss)});
        // Leaves before the general notification below, which would announce the meeting twice;
        // the actions have been moved from by now.
        return;
    }
    m_deps.panels->show(meeting, prep, std::move(onJoin), std::move(onSnooze), std::move(onOpenNote),
                        std::move(onDismiss));
    if (m_deps.defaults->boolean(AppSettings::Key::alertSystemNotification))
        m_deps.notifier->postNotification(meeting, prep, false);
}

// Forgets what has rung as well, so a meeting still in its window rings again on the next check.
void AlertCoordinator::reset()
{
    m_fired.clear();
    m_startNudged.clear();
    m_quietNotified.clear();
    m_snoozed.clear();
    stopSound();
    for (const Meeting &meeting : m_deps.panels->openMeetings())
        m_deps.panels->close(meeting.id);
    // Their titles, times and prep texts leave the notification server too.
    m_deps.notifier->withdrawAll();
}

// Goes straight to fire(), so it rings in quiet times too and leaves no key in m_fired. The fresh
// id keeps repeated tests apart.
void AlertCoordinator::test()
{
    const QDateTime now = m_deps.clock->now();
    Meeting meeting;
    meeting.id = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    meeting.eventID = QStringLiteral("test");
    meeting.calendarID = QStringLiteral("test");
    meeting.title = QCoreApplication::translate("AlertCoordinator", "Test alert — Weekly product sync");
    // Placed a full lead ahead, as for a real alert: a 1 minute lead puts the start 60 s away,
    // enough for snooze to be offered.
    meeting.start = now.addSecs(leadSeconds());
    meeting.end = meeting.start.addSecs(1800);
    fire(meeting);
}
