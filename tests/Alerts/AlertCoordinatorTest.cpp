/*
 * Drives AlertCoordinator through simulated time and checks when a meeting's alert rings, what the
 * panels, sound, notifier and log receive, and what is remembered afterwards. An AlertRig joins
 * the coordinator to fakes that share one clock; a test sets meetings, settings and probes, ticks,
 * and then reads what the fakes recorded. ringTimes steps through time at the fixed 5-second tick,
 * while ringTimesWhenDue steps to the times that nextCheck gives, and one test holds both to the
 * same results. Probes have to be set before the tick they are meant to affect.
 */
#include "Alerts/AlertCoordinator.h"

#include "AlertTestSupport.h"
#include "testkit/AwaitTask.h"

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

// The meeting starts at 4000 s; ticks run every 5 s from 0.
constexpr qint64 start = 4000;

std::vector<Log::Entry> events(CapturedLog &log, const char *event)
{
    log.flushed();
    return log.withEvent(QString::fromLatin1(event));
}

// An entry without fields, or without this one, gives an empty string, so a comparison with a text
// fails instead of crashing.
QString field(const Log::Entry &entry, const char *name)
{
    return entry.fields.value_or(QMap<QString, QString>()).value(QString::fromLatin1(name));
}

// Ticks from the clock's time until `until` (excluded); returns the seconds
// (after the epoch) of every tick at which a panel was shown.
std::vector<int> ringTimes(AlertRig &rig, qint64 until, const std::function<void(AlertRig &)> &beforeTick = {})
{
    std::vector<int> out;
    while (rig.clock->now() < alertEpoch.addSecs(until)) {
        if (beforeTick)
            beforeTick(rig);
        const int shows = rig.panels->shows;
        // Read before the tick, because the tick also moves the clock on; read afterwards it would
        // give the time of the next tick.
        const int at = rig.secondsNow();
        rig.tick();
        // The count is compared for a change only, so a tick that shows several panels still adds
        // one time.
        if (rig.panels->shows != shows)
            out.push_back(at);
    }
    return out;
}

TEST(AlertCoordinator, RingsOnceAtTheLeadBeforeTheStart)
{
    struct Case {
        const char *name;
        qint64 leadMinutes;
        std::vector<int> rings;
    };
    // With the start at 4000 s, a lead of 2 minutes rings at 3880. Leads outside 0 to 60 act as
    // the nearer bound: 90 rings at 4000 - 3600 = 400, and -5 at 4000.
    const Case cases[] = {
        {"lead 2", 2, {int(start) - 120}},
        {"lead 90 acts as 60", 90, {int(start) - 3600}},
        {"lead -5 acts as 0", -5, {int(start)}},
    };
    for (const Case &c : cases) {
        AlertRig rig;
        CapturedLog log;
        rig.defaults->set(AppSettings::Key::alertLeadMinutes, c.leadMinutes);
        rig.meetings = {alertMeeting("m", start)};
        EXPECT_EQ(ringTimes(rig, start + 600), c.rings) << c.name;
        EXPECT_EQ(events(log, "alarm.fired").size(), 1u) << c.name;
        EXPECT_EQ(rig.notifier->posted.size(), 1u) << c.name;
        EXPECT_FALSE(rig.notifier->posted[0].silent) << c.name;
    }
}

TEST(AlertCoordinator, WarmsTheSoundOnlyWhileASoundMayComeSoon)
{
    Meeting allDay = alertMeeting("d", start);
    allDay.isAllDay = true;
    // An action on the panel of "m" at a tick (seconds after the epoch).
    const auto onPanelAt = [](int at, bool snooze) {
        // The returned function runs before each tick, so the time test confines the press to one
        // of them. It captures by value because it outlives this call, and it looks the panel up
        // each time because there is none before the alert rings.
        return [at, snooze](AlertRig &rig) {
            auto *panel = rig.panels->panel("m");
            if (panel && rig.secondsNow() == at)
                snooze ? panel->onSnooze() : panel->onDismiss();
        };
    };
    struct Case {
        const char *name;
        std::vector<Meeting> meetings;
        std::function<void(AlertRig &)> beforeTick;
        // The first and last tick that warm the player, every tick between them
        // warming it; none when no tick does.
        std::optional<std::pair<int, int>> warmed;
    };
    // Warming begins at start - 240, two minutes before the ring. An open panel keeps it going
    // until start - 5, since its nudge sounds at the start. Dismissed before the tick at start -
    // 115, the alert has no sound left to come, so start - 120 is the last. Snoozed, it rings at
    // the start, and that tick warms too.
    const Case cases[] = {
        {"no meetings", {}, {}, std::nullopt},
        {"an all-day meeting", {allDay}, {}, std::nullopt},
        // The alert rings at start - 120; its panel is nudged at the start.
        {"an alert", {alertMeeting("m", start)}, {}, std::pair<int, int>{start - 240, start - 5}},
        {"an alert dismissed as it rings", {alertMeeting("m", start)}, onPanelAt(start - 115, false),
         std::pair<int, int>{start - 240, start - 120}},
        {"an alert snoozed to the start", {alertMeeting("m", start)}, onPanelAt(start - 90, true),
         std::pair<int, int>{start - 240, start}},
    };
    for (const Case &c : cases) {
        AlertRig rig;
        rig.meetings = c.meetings;
        ringTimes(rig, start + 600, c.beforeTick);
        std::vector<int> warmed;
        for (const QDateTime &at : rig.sound->warmed)
            warmed.push_back(static_cast<int>(alertEpoch.secsTo(at)));
        // Built at the 5 s spacing of the ticks, so a gap in the warming or a second call within
        // one tick fails just as a wrong end does.
        std::vector<int> expected;
        if (c.warmed)
            for (int at = c.warmed->first; at <= c.warmed->second; at += 5)
                expected.push_back(at);
        EXPECT_EQ(warmed, expected) << c.name;
    }
}

TEST(AlertCoordinator, LeadZeroOffersNoRemindAndGivesNoStartNudge)
{
    AlertRig rig;
    rig.defaults->set(AppSettings::Key::alertLeadMinutes, 0);
    rig.meetings = {alertMeeting("m", start)};
    // One second past the start, so that the tick at 4000 s itself runs: the end given to
    // tickUntil is left out, as it is in ringTimes.
    rig.tickUntil(start + 1);
    ASSERT_NE(rig.panels->panel("m"), nullptr);
    // The alert rings at the start itself, so there is no later start to be reminded at.
    EXPECT_FALSE(rig.panels->panel("m")->onSnooze);
    EXPECT_TRUE(rig.panels->panel("m")->onDismiss);
    rig.tickUntil(start + 300);
    EXPECT_TRUE(rig.panels->attention.isEmpty());
    EXPECT_EQ(rig.sound->plays.size(), 3u) << "the alert's own three plays, no nudge";
}

TEST(AlertCoordinator, WhichMeetingsRing)
{
    struct Case {
        const char *name;
        qint64 firstTick; // seconds after the epoch
        bool allDay;
        std::optional<QString> response;
        bool skipDeclined;
        bool rings;
    };
    // A first alert may come up to one minute late: an app started 55 s after the start still
    // rings, one started 61 s after it does not. A declined meeting is left out only while the
    // setting says so.
    const Case cases[] = {
        {"app starts 55 s after the start", start + 55, false, std::nullopt, true, true},
        {"app starts 61 s after the start", start + 61, false, std::nullopt, true, false},
        {"all-day", 0, true, std::nullopt, true, false},
        {"declined, skipped", 0, false, QStringLiteral("declined"), true, false},
        {"declined, not skipped", 0, false, QStringLiteral("declined"), false, true},
        {"accepted", 0, false, QStringLiteral("accepted"), true, true},
    };
    for (const Case &c : cases) {
        AlertRig rig;
        rig.defaults->set(AppSettings::Key::calendarSkipDeclined, c.skipDeclined);
        rig.clock->set(alertEpoch.addSecs(c.firstTick));
        Meeting m = alertMeeting("m", start);
        m.isAllDay = c.allDay;
        m.selfResponse = c.response;
        rig.meetings = {m};
        // The number of rings is compared, not their times, because the late case rings at its own
        // first tick and the others at the lead before the start.
        EXPECT_EQ(ringTimes(rig, start + 600).size(), c.rings ? 1u : 0u) << c.name;
    }
}

TEST(AlertCoordinator, HeldWhileLockedOrAsleepUntilOneMinuteAfterTheStart)
{
    struct Case {
        const char *name;
        bool asleep; // the display sleeps instead of the screen locking
        qint64 quietUntil; // seconds after the start
        std::vector<int> rings;
    };
    const Case cases[] = {
        {"unlocked 30 s after the start", false, 30, {int(start) + 30}},
        {"unlocked 61 s after the start", false, 61, {}},
        {"display wakes 40 s after the start", true, 40, {int(start) + 40}},
    };
    for (const Case &c : cases) {
        AlertRig rig;
        CapturedLog log;
        rig.meetings = {alertMeeting("m", start)};
        // The last tick here is at start - 130, so the quiet state is in place before the alert
        // falls due at start - 120.
        rig.tickUntil(start - 125);
        const auto rings = ringTimes(rig, start + 600, [&](AlertRig &r) {
            // Quiet ends on the given second: at start + 30 the comparison is already false and
            // that tick rings. With 61 the tick at start + 60 is still quiet, and the next, at
            // start + 65, is past the one-minute limit. The conditional below picks the probe flag
            // itself, so the assignment reaches one probe and leaves the other alone.
            const bool quiet = r.secondsNow() < start + c.quietUntil;
            (c.asleep ? r.probes.display->asleep : r.probes.screenLock->locked) = quiet;
        });
        EXPECT_EQ(rings, c.rings) << c.name;
        // A locked screen or sleeping display holds the alert back without a log entry, unlike
        // do-not-disturb, which logs the suppression.
        EXPECT_TRUE(events(log, "alarm.suppressed").empty()) << c.name;
        EXPECT_TRUE(rig.notifier->posted.size() == c.rings.size()) << c.name;
    }
}

TEST(AlertCoordinator, DoNotDisturbNotifiesPassivelyOnceAndRingsWhenItEnds)
{
    AlertRig rig;
    CapturedLog log;
    rig.defaults->set(AppSettings::Key::alertSilenceDuringFocus, true);
    rig.probes.doNotDisturb->on = true;
    const Meeting m = alertMeeting("m", start);
    rig.meetings = {m};
    rig.tickUntil(start - 120);
    // Twenty ticks run from start - 120 to start - 25. The alert is due at each of them, yet one
    // silent notification and one log entry are expected in all.
    for (int i = 0; i < 20; ++i)
        rig.tick();
    EXPECT_EQ(rig.panels->shows, 0);
    EXPECT_TRUE(rig.sound->plays.empty());
    ASSERT_EQ(rig.notifier->posted.size(), 1u);
    EXPECT_TRUE(rig.notifier->posted[0].silent);
    const auto suppressed = events(log, "alarm.suppressed");
    ASSERT_EQ(suppressed.size(), 1u);
    EXPECT_EQ(field(suppressed[0], "reason"), "focus");
    EXPECT_EQ(field(suppressed[0], "count"), "1");
    EXPECT_EQ(suppressed[0].level, Log::Level::notice);

    // Do-not-disturb ends 20 s after the start: the alert rings and its active
    // notification takes the passive one's place.
    const auto rings = ringTimes(rig, start + 600, [](AlertRig &r) { r.probes.doNotDisturb->on = r.secondsNow() < start + 20; });
    EXPECT_EQ(rings, (std::vector<int>{int(start) + 20}));
    ASSERT_EQ(rig.notifier->posted.size(), 2u);
    // Both posts carry the same alert key, and posted keeps the history while shown() looks up the
    // current one. Finding the loud notification under that key is what proves the replacement.
    EXPECT_FALSE(rig.notifier->shown(m.alertKey())->silent);
    EXPECT_EQ(rig.sound->plays.size(), 3u);
    EXPECT_EQ(events(log, "alarm.suppressed").size(), 1u);
}

TEST(AlertCoordinator, DoNotDisturbWithoutNotificationsOrWithSilenceOff)
{
    {
        AlertRig rig;
        // Only the notification setting is changed here, so this block also depends on the
        // registered default, which is to stay silent during do-not-disturb.
        rig.defaults->set(AppSettings::Key::alertSystemNotification, false);
        rig.probes.doNotDisturb->on = true;
        rig.meetings = {alertMeeting("m", start)};
        EXPECT_TRUE(ringTimes(rig, start + 60).empty());
        EXPECT_TRUE(rig.notifier->posted.empty());
        // Nothing could be posted, but the key is recorded all the same, as it would be after a
        // passive notification.
        EXPECT_TRUE(rig.alerts->quietNotified().contains(rig.meetings[0].alertKey()));
    }
    {
        AlertRig rig;
        rig.defaults->set(AppSettings::Key::alertSilenceDuringFocus, false);
        rig.probes.doNotDisturb->on = true;
        rig.meetings = {alertMeeting("m", start)};
        EXPECT_EQ(ringTimes(rig, start + 60), (std::vector<int>{int(start) - 120}));
    }
}

TEST(AlertCoordinator, WhereAPanelWouldTakeTheKeyboardTheNotificationStandsInForIt)
{
    // On Wayland a new window takes the keyboard from the one the user types
    // in: the alert rings and notifies, with or without the notification
    // setting, once, with the panel's actions.
    for (const bool notifications : {true, false}) {
        AlertRig rig;
        // Tells the coordinator that a panel cannot be shown without taking the keyboard.
        rig.panels->withoutFocus = false;
        rig.defaults->set(AppSettings::Key::alertSystemNotification, notifications);
        rig.meetings = {alertMeeting("m", start)};
        rig.tickUntil(start + 60);
        EXPECT_FALSE(rig.sound->plays.empty()) << notifications; // it rings
        EXPECT_EQ(rig.panels->shows, 0) << notifications;
        // Expected with the setting off as well: no panel is shown, so the notification is the one
        // place left for the actions.
        ASSERT_EQ(rig.notifier->posted.size(), 1u) << notifications;
        EXPECT_FALSE(rig.notifier->posted[0].silent);
        ASSERT_TRUE(rig.notifier->posted[0].actions) << notifications;
    }
}

TEST(AlertCoordinator, TheStandInNotificationsActionsDoWhatThePanelsButtonsDo)
{
    enum class Press { join, remind, openNote, dismiss };
    for (Press press : {Press::join, Press::remind, Press::openNote, Press::dismiss}) {
        const int n = int(press);
        AlertRig rig;
        rig.panels->withoutFocus = false;
        QStringList opened;
        rig.alerts->setOpenNote([&](const QString &id) { opened << id; });
        rig.alerts->setPrepText([](const QString &) { return std::optional<QString>(QStringLiteral("Ask about Q3")); });
        Meeting m = alertMeeting("m", start);
        m.joinURL = QUrl(QStringLiteral("https://meet.example.test/abc"));
        rig.meetings = {m};
        rig.tickUntil(start - 120);
        // Raises the alert by a direct check, which leaves the clock at start - 120. After
        // drainEvents the first play is out, and 2000 ms later the one at 1.4 s as well, while the
        // third is not due until 2.8 s. The press therefore falls in the middle of the series.
        rig.alerts->check(rig.meetings, rig.clock->now());
        drainEvents();
        rig.clock->advance(2000ms); // two plays are out
        ASSERT_EQ(rig.notifier->posted.size(), 1u) << n;
        const auto &posted = rig.notifier->posted[0];
        EXPECT_EQ(posted.prep, QStringLiteral("Ask about Q3"));
        ASSERT_TRUE(posted.actions) << n;
        // A copy of the callbacks, so a press does not depend on what happens to the notifier's
        // list while it runs.
        const MeetingNotifying::AlertActions actions = *posted.actions;
        ASSERT_TRUE(actions.join && actions.remind && actions.openNote && actions.dismiss) << n;
        (press == Press::join       ? actions.join
         : press == Press::remind   ? actions.remind
         : press == Press::openNote ? actions.openNote
                                    : actions.dismiss)();
        rig.clock->advance(10s);
        // The third play was due 0.8 s after the press. Ten seconds later the count is still two,
        // whichever action was pressed, so each of them stops the alarm.
        EXPECT_EQ(rig.sound->plays.size(), 2u) << n << ": the alarm stops";
        EXPECT_EQ(rig.browser->opened, press == Press::join ? QList<QUrl>{*m.joinURL} : QList<QUrl>{}) << n;
        EXPECT_EQ(opened, press == Press::openNote ? QStringList{"m"} : QStringList{}) << n;
        EXPECT_EQ(rig.alerts->snoozed().count("m"), press == Press::remind ? 1u : 0u) << n;
        // Reminded, the alert comes again at the start, as a notification again.
        rig.tickUntil(start + 300);
        EXPECT_EQ(rig.notifier->posted.size(), press == Press::remind ? 2u : 1u) << n;
        EXPECT_EQ(rig.panels->shows, 0) << n;
    }

    // Less than half a minute before the start there is no reminding; without
    // a link, no joining.
    AlertRig rig;
    rig.panels->withoutFocus = false;
    rig.meetings = {alertMeeting("late", start)};
    // The clock jumps straight to start - 20, so the alert, due since start - 120, is raised for
    // the first time inside the last half minute.
    rig.clock->set(alertEpoch.addSecs(start - 20));
    rig.tick();
    ASSERT_EQ(rig.notifier->posted.size(), 1u);
    ASSERT_TRUE(rig.notifier->posted[0].actions);
    EXPECT_FALSE(rig.notifier->posted[0].actions->join);
    EXPECT_FALSE(rig.notifier->posted[0].actions->remind);
    EXPECT_TRUE(rig.notifier->posted[0].actions->dismiss);
}

TEST(AlertCoordinator, AFiredAlertLogsItsLeadAndOffersItsActions)
{
    AlertRig rig;
    CapturedLog log;
    rig.alerts->setPrepText([](const QString &id) { return std::optional<QString>(QStringLiteral("Prep of ") + id); });
    Meeting m = alertMeeting("m", start);
    m.joinURL = QUrl(QStringLiteral("https://meet.example.test/abc"));
    rig.meetings = {m};
    // The last tick that runs is at start - 120, where the alert fires; that distance to the start
    // is what "lead_s" reports.
    rig.tickUntil(start - 115);
    const auto fired = events(log, "alarm.fired");
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(field(fired[0], "lead_s"), "120");
    EXPECT_EQ(field(fired[0], "meeting"), Log::ref("m"));
    auto *panel = rig.panels->panel("m");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->prep, QStringLiteral("Prep of m"));
    EXPECT_TRUE(panel->onJoin && panel->onSnooze && panel->onOpenNote && panel->onDismiss);
    EXPECT_EQ(rig.notifier->posted[0].prep, QStringLiteral("Prep of m"));

    // A meeting without a join link offers no Join.
    rig.meetings.push_back(alertMeeting("n", start));
    // The alert of "n" is already overdue when the meeting joins the list, so this tick, at start
    // - 115, raises it without waiting.
    rig.tick();
    EXPECT_FALSE(rig.panels->panel("n")->onJoin);
}

TEST(AlertCoordinator, PanelActionsStopTheSoundAndClose)
{
    enum class Press { join, dismiss, openNote };
    for (Press press : {Press::join, Press::dismiss, Press::openNote}) {
        AlertRig rig;
        QStringList opened;
        rig.alerts->setOpenNote([&](const QString &id) { opened << id; });
        Meeting m = alertMeeting("m", start);
        m.joinURL = QUrl(QStringLiteral("https://meet.example.test/abc"));
        rig.meetings = {m};
        rig.tickUntil(start - 120);
        rig.alerts->check(rig.meetings, rig.clock->now());
        drainEvents();
        rig.clock->advance(2000ms); // two plays are out
        auto *panel = rig.panels->panel("m");
        ASSERT_NE(panel, nullptr);
        // The action is copied out of the panel before it is called. Running it closes the panel,
        // so a function still held by the panel could be destroyed during its own call.
        const auto action = press == Press::join ? panel->onJoin : press == Press::dismiss ? panel->onDismiss : panel->onOpenNote;
        action();
        rig.clock->advance(10s);
        EXPECT_EQ(rig.sound->plays.size(), 2u) << "plays at 0 and 1.4 s only";
        EXPECT_EQ(rig.panels->panel("m"), nullptr);
        EXPECT_EQ(rig.browser->opened.size(), press == Press::join ? 1u : 0u);
        EXPECT_EQ(opened, press == Press::openNote ? QStringList{"m"} : QStringList{});
        // Goes on past the start, the time at which a snoozed alert would come back.
        rig.tickUntil(start + 300);
        EXPECT_EQ(rig.panels->shows, 1) << "a dismissed alert does not return";
    }
}

TEST(AlertCoordinator, JoinOpensTheLinkEvenAfterTheCoordinatorIsGone)
{
    AlertRig rig;
    Meeting m = alertMeeting("m", start);
    m.joinURL = QUrl(QStringLiteral("https://meet.example.test/abc"));
    rig.meetings = {m};
    rig.tickUntil(start - 115);
    // The callbacks are copied while the panel is there and called after the coordinator is
    // destroyed, so they must not reach into it unguarded. Joining needs only the link and the
    // browser and still works.
    const auto join = rig.panels->panel("m")->onJoin;
    const auto dismiss = rig.panels->panel("m")->onDismiss;
    rig.alerts.reset();
    join();
    // With no coordinator left, a late dismiss has to do nothing: the list of closed panels stays
    // empty.
    dismiss();
    ASSERT_EQ(rig.browser->opened.size(), 1u);
    EXPECT_EQ(rig.browser->opened[0], *m.joinURL);
    EXPECT_TRUE(rig.panels->closed.isEmpty());
}

// Uses the system's opener rather than the rig's fake, and reads the refusal of a link from its
// false result.
TEST(AlertCoordinator, JoinOpensOnlyWebLinks)
{
    // The app's own opener hands over http and https links only.
    for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "ftp://host/x"})
        EXPECT_FALSE(BrowserOpener::system()->open(QUrl(QString::fromLatin1(link)))) << link;
}

TEST(AlertCoordinator, RemindAtStartReturnsAtTheStart)
{
    AlertRig rig;
    CapturedLog log;
    const Meeting m = alertMeeting("m", start);
    rig.meetings = {m};
    rig.tickUntil(start - 90);
    // The alert rang at start - 120 and its three plays took 2.8 s, so at start - 90 there is no
    // sound left to stop.
    rig.panels->panel("m")->onSnooze();
    rig.clock->advance(10s);
    EXPECT_EQ(rig.panels->panel("m"), nullptr);
    EXPECT_EQ(rig.sound->plays.size(), 3u) << "the first series was over already";
    EXPECT_EQ(rig.alerts->snoozed().count("m"), 1u);

    // The advance brought the clock from start - 90 to start - 80, which is still on the 5 s grid,
    // so a tick falls exactly on the start.
    const auto rings = ringTimes(rig, start + 600);
    EXPECT_EQ(rings, (std::vector<int>{int(start)}));
    auto *panel = rig.panels->panel("m");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->onSnooze) << "no Remind at start at the start";
    EXPECT_EQ(rig.notifier->posted.size(), 2u);
    EXPECT_FALSE(rig.notifier->posted.back().silent);
    // Three plays for the first ring and three for the one at the start. A start nudge for the
    // panel that has just returned would make it seven.
    EXPECT_EQ(rig.sound->plays.size(), 6u);
    EXPECT_TRUE(rig.alerts->snoozed().empty());
    EXPECT_EQ(events(log, "alarm.fired").size(), 2u);
}

TEST(AlertCoordinator, SnoozesAreDroppedOrExpire)
{
    struct Case {
        const char *name;
        std::function<void(AlertRig &)> change; // after snoozing, before the next tick
        qint64 lockedUntil; // seconds after the start; 0 for none
        // Null where the snooze rings in the end, in which case no log entry is looked for.
        const char *event;
        const char *reason;
        std::vector<int> laterRings;
    };
    // A meeting that moves loses its snooze but is alerted afresh for its new time: 4000 + 1800 -
    // 120 = 5680 s. A snooze held back by the lock lasts longer than a first alert, which is given
    // up one minute after the start: released after 4 minutes it still rings, released after 6 it
    // has expired.
    const Case cases[] = {
        {"moved 30 minutes later", [](AlertRig &r) { r.meetings = {alertMeeting("m", start + 1800)}; }, 0,
         "snooze.dropped", "changed", {int(start) + 1800 - 120}},
        {"deleted", [](AlertRig &r) { r.meetings = {}; }, 0, "snooze.dropped", "gone", {}},
        {"declined",
         [](AlertRig &r) {
             Meeting m = alertMeeting("m", start);
             m.selfResponse = QStringLiteral("declined");
             r.meetings = {m};
         },
         0, "snooze.dropped", "changed", {}},
        {"locked until 4 minutes after the start", {}, 240, nullptr, nullptr, {int(start) + 240}},
        {"locked until 6 minutes after the start", {}, 360, "snooze.expired", nullptr, {}},
    };
    for (const Case &c : cases) {
        AlertRig rig;
        CapturedLog log;
        rig.meetings = {alertMeeting("m", start)};
        rig.tickUntil(start - 90);
        rig.panels->panel("m")->onSnooze();
        if (c.change)
            c.change(rig);
        // Runs to start + 2400 so that the ring of the moved meeting, at start + 1680, falls
        // within it.
        const auto rings = ringTimes(rig, start + 2400, [&](AlertRig &r) {
            r.probes.screenLock->locked = c.lockedUntil > 0 && r.secondsNow() < start + c.lockedUntil;
        });
        EXPECT_EQ(rings, c.laterRings) << c.name;
        EXPECT_TRUE(rig.alerts->snoozed().empty()) << c.name;
        if (c.event) {
            const auto logged = events(log, c.event);
            ASSERT_EQ(logged.size(), 1u) << c.name;
            EXPECT_EQ(field(logged[0], "meeting"), Log::ref("m")) << c.name;
            if (c.reason) {
                EXPECT_EQ(field(logged[0], "reason"), c.reason) << c.name;
            }
        }
    }
}

TEST(AlertCoordinator, StartNudgesOpenPanelsOnceWithOneSound)
{
    struct Case {
        const char *name;
        bool lockedAtStart;
        bool focusAtStart;
        int attention;
        int nudgeSounds;
        const char *soundField;
    };
    // A locked screen leaves the nudge without any effect, while do-not-disturb takes away the
    // sound alone: the panels still ask for attention and the log entry says that no sound was
    // played.
    const Case cases[] = {
        {"not quiet", false, false, 2, 1, "true"},
        {"locked: used up silently", true, false, 0, 0, nullptr},
        {"do-not-disturb: flashed without sound", false, true, 2, 0, "false"},
    };
    for (const Case &c : cases) {
        AlertRig rig;
        CapturedLog log;
        rig.defaults->set(AppSettings::Key::alertSilenceDuringFocus, true);
        rig.meetings = {alertMeeting("a", start), alertMeeting("b", start)};
        // Stops before the tick at the start, with both panels open since start - 120, so the
        // probes set below are in force when the nudge falls due.
        rig.tickUntil(start);
        ASSERT_EQ(rig.panels->open.size(), 2u);
        const size_t playsBefore = rig.sound->plays.size();
        rig.probes.screenLock->locked = c.lockedAtStart;
        rig.probes.doNotDisturb->on = c.focusAtStart;
        rig.tickUntil(start + 300);
        EXPECT_EQ(rig.panels->attention.size(), c.attention) << c.name;
        // Two panels nudged in the same tick share a single sound, though each has its own log
        // entry.
        EXPECT_EQ(rig.sound->plays.size() - playsBefore, size_t(c.nudgeSounds)) << c.name;
        const auto nudges = events(log, "alarm.start_nudge");
        EXPECT_EQ(nudges.size(), size_t(c.attention)) << c.name;
        if (c.soundField && !nudges.empty()) {
            EXPECT_EQ(field(nudges[0], "sound"), c.soundField) << c.name;
        }
    }
}

TEST(AlertCoordinator, CuttingBackTheNudgedSetKeepsOpenPanels)
{
    AlertRig rig;
    // a's panel is nudged at its start; c's panel is shown 5 s before its
    // start; then 200 panels reach their start together and pass the limit.
    std::vector<Meeting> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(alertMeeting(QStringLiteral("b%1").arg(i), start + 10));
    rig.meetings = many;
    rig.meetings.push_back(alertMeeting("a", start));
    rig.tickUntil(start + 5);
    ASSERT_EQ(rig.panels->attention, QStringList{"a"});
    // Added after its lead has passed, so the alert of "c" is overdue and its panel opens at the
    // very next tick.
    rig.meetings.push_back(alertMeeting("c", start + 10));
    rig.tick(); // start + 5: c rings 5 s before its start
    rig.tick(); // start + 10: 200 nudges at once
    const auto nudgedBefore = rig.panels->attention.size();
    // The panel of "a" and the 200 of the batch. The meeting "c" starts together with the batch,
    // but its panel has been open for only 5 s and gets no nudge.
    EXPECT_EQ(nudgedBefore, 201);
    const size_t playsBefore = rig.sound->plays.size();
    // The panels stay open through these ticks, so a key cut from the nudged set too early would
    // show up as a second nudge.
    rig.tickUntil(start + 300);
    EXPECT_EQ(rig.panels->attention.size(), nudgedBefore) << "no panel nudged twice";
    EXPECT_FALSE(rig.panels->attention.contains("c"));
    EXPECT_EQ(rig.sound->plays.size(), playsBefore) << "no nudge sound after the batch's";
}

TEST(AlertCoordinator, TwoAlertsInOneTickSoundOneSeries)
{
    AlertRig rig;
    rig.meetings = {alertMeeting("a", start), alertMeeting("b", start)};
    rig.tickUntil(start - 60);
    EXPECT_EQ(rig.panels->open.size(), 2u);
    EXPECT_EQ(rig.notifier->posted.size(), 2u);
    // Two separate series would give six plays. Three plays, with 2 × 1400 ms from the first to
    // the last, are one series.
    ASSERT_EQ(rig.sound->plays.size(), 3u);
    EXPECT_EQ(alertEpoch.msecsTo(rig.sound->plays[2].at) - alertEpoch.msecsTo(rig.sound->plays[0].at), 2800);
}

TEST(AlertCoordinator, FiredIsCutBackToTheCurrentMeetingsAndQuietlyNotifiedOnlyByAReset)
{
    for (const bool doNotDisturb : {false, true}) {
        SCOPED_TRACE(doNotDisturb ? "do not disturb" : "rung");
        AlertRig rig;
        rig.defaults->set(AppSettings::Key::alertSilenceDuringFocus, true);
        rig.probes.doNotDisturb->on = doNotDisturb;
        std::vector<Meeting> crowd;
        // All 501 meetings start at 60 s, so with a lead of two minutes they are already due at
        // the first tick, at 0 s.
        for (int i = 0; i < 501; ++i)
            crowd.push_back(alertMeeting(QStringLiteral("m%1").arg(i), 60));
        rig.meetings = crowd;
        rig.tick();
        // A reference to the coordinator's own set, so the checks further down see it as later
        // ticks leave it.
        const QSet<QString> &keys = doNotDisturb ? rig.alerts->quietNotified() : rig.alerts->fired();
        EXPECT_EQ(keys.size(), 501);
        // The alert of "new" falls due at 120 - 120 = 0 s, so this tick, at 5 s, raises it. The
        // meeting kept from the crowd has been dealt with already and must not be raised again.
        rig.meetings = {crowd[0], alertMeeting("new", 120)};
        const size_t posted = rig.notifier->posted.size();
        rig.tick();
        EXPECT_EQ(rig.notifier->posted.size(), posted + 1) << "only the new meeting is alerted";
        if (!doNotDisturb) {
            // The next check that raises something keeps the keys of its own
            // list: m0 stays rung, the others are forgotten.
            EXPECT_EQ(keys, (QSet<QString>{crowd[0].alertKey(), rig.meetings[1].alertKey()}));
            continue;
        }
        // The quietly notified keys stay: the crowd back in the list during
        // the same quiet time is not notified a second time.
        EXPECT_EQ(keys.size(), 502);
        // At 10 s the crowd's alerts are still due, 50 s before their start, so the remembered
        // keys are all that prevents a second round of notifications.
        rig.meetings = crowd;
        rig.tick();
        EXPECT_EQ(rig.notifier->posted.size(), posted + 1);
        // The changes of the meeting list above left these keys in place; the reset clears them.
        rig.alerts->reset();
        EXPECT_TRUE(rig.alerts->quietNotified().isEmpty());
    }
}

TEST(AlertCoordinator, AQuietCheckAsksNothingOfTheDesktop)
{
    AlertRig rig;
    rig.meetings = {alertMeeting("m", start)};
    // Nothing is due before start - 120, so the probes are not asked, even though the sound is
    // being warmed from start - 240 on.
    rig.tickUntil(start - 200);
    EXPECT_EQ(rig.probes.asks(), 0);
    rig.tickUntil(start + 600);
    // Shows that the counter does move once an alert falls due; without this, the zero above would
    // prove little.
    EXPECT_GT(rig.probes.asks(), 0);
}

TEST(AlertCoordinator, ResetForgetsEverythingAndClosesPanels)
{
    AlertRig rig;
    // "b" starts 5 s later, so its alert comes at start - 115, which is the last tick before start
    // - 110.
    rig.meetings = {alertMeeting("a", start), alertMeeting("b", start + 5)};
    rig.tickUntil(start - 110);
    ASSERT_NE(rig.panels->panel("b"), nullptr);
    rig.panels->panel("b")->onSnooze();
    rig.alerts->test(); // an alarm that is playing
    drainEvents();
    const size_t plays = rig.sound->plays.size();
    // At this point "a" has an open panel, "b" is snoozed and the test alert is sounding, so one
    // call has to clear all three. Both meetings are past their lead and ring together at the next
    // tick, which ringTimes counts as one.
    rig.alerts->reset();
    // Moves from start - 110 to start - 100, past the two plays that the test alarm would still
    // have had to come.
    rig.clock->advance(10s);
    EXPECT_TRUE(rig.panels->open.empty());
    EXPECT_TRUE(rig.alerts->fired().isEmpty());
    EXPECT_TRUE(rig.alerts->snoozed().empty());
    EXPECT_EQ(rig.sound->plays.size(), plays) << "the alarm stopped";
    EXPECT_EQ(rig.notifier->withdrawals, 1) << "the notifications were taken back";
    // Every alert waits again: a rings anew.
    EXPECT_EQ(ringTimes(rig, start - 90).size(), 1u);
}

TEST(AlertCoordinator, TestAlertRingsPastTheQuietStateAndIsNotKept)
{
    AlertRig rig;
    CapturedLog log;
    // A locked screen holds back a meeting's alert, but the test alert opens its panel at once and
    // without a tick.
    rig.probes.screenLock->locked = true;
    rig.alerts->test();
    ASSERT_EQ(rig.panels->open.size(), 1u);
    const auto &panel = rig.panels->open[0];
    EXPECT_TRUE(panel.meeting.id.startsWith("test-"));
    EXPECT_EQ(panel.meeting.title, QStringLiteral("Test alert — Weekly product sync"));
    // The made-up meeting is placed relative to the clock, two minutes ahead and half an hour
    // long, and does not depend on the meeting list, which is empty here.
    EXPECT_EQ(panel.meeting.start, rig.clock->now().addSecs(120));
    EXPECT_EQ(panel.meeting.end, panel.meeting.start.addSecs(1800));
    EXPECT_FALSE(panel.onJoin);
    EXPECT_TRUE(rig.alerts->fired().isEmpty());
    // Snoozed, it is dropped at the next tick: the model never lists it.
    panel.onSnooze();
    rig.tick();
    const auto dropped = events(log, "snooze.dropped");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(field(dropped[0], "reason"), "gone");
}

TEST(AlertCoordinator, SetUpAndBriefNotificationsGoToTheNotifier)
{
    AlertRig rig;
    rig.alerts->setUp();
    EXPECT_EQ(rig.notifier->setUps, 1);
    // An empty brief is enough, because the test looks at whether it is handed on and not at its
    // content.
    DailyBrief brief;
    rig.alerts->postBriefNotification(brief);
    EXPECT_EQ(rig.notifier->briefs.size(), 1u);
}

} // namespace

namespace {

// Checks only when the coordinator says something is due, as the model's tick
// wakes: never later than a minute after the last check, and 5 s after a
// check that left something due waiting. Returns the seconds (after the
// epoch) of every check at which a panel was shown, and counts the checks.
std::vector<int> ringTimesWhenDue(AlertRig &rig, qint64 until, int &checks,
                                  const std::function<void(AlertRig &)> &beforeCheck = {})
{
    std::vector<int> out;
    while (rig.clock->now() < alertEpoch.addSecs(until)) {
        if (beforeCheck)
            beforeCheck(rig);
        // One reading of the clock serves the check, the question about the next one and the step
        // that follows, so all three agree on the time.
        const QDateTime now = rig.clock->now();
        const int shows = rig.panels->shows;
        rig.alerts->check(rig.meetings, now);
        ++checks;
        drainEvents();
        // Unlike a tick, the check does not move the clock, so here the time can be read
        // afterwards.
        if (rig.panels->shows != shows)
            out.push_back(rig.secondsNow());
        QDateTime next = now.addSecs(60);
        // An alert that is held back makes nextCheck answer with the present time. Stepping there
        // would leave the clock where it is and the loop would not end, so 5 s are taken instead.
        // For a due time 17 s ahead the step is 17 s; with nothing due within a minute it is 60 s.
        if (const auto due = rig.alerts->nextCheck(rig.meetings, now))
            next = std::min(next, *due > now ? *due : now.addSecs(5));
        rig.clock->advance(std::chrono::milliseconds(now.msecsTo(next)));
    }
    return out;
}

} // namespace

TEST(AlertCoordinator, ChecksOnlyWhenDueRingAsTheFiveSecondTickDoes)
{
    // The meeting starts at an odd second, off the minute boundaries.
    constexpr qint64 oddStart = start + 17;
    struct Case {
        const char *name;
        qint64 leadMinutes;
        qint64 lockedUntil; // seconds after the epoch; 0: never locked
        bool snoozeAtFirstRing;
        std::vector<int> rings;
    };
    const Case cases[] = {
        {"lead 2", 2, 0, false, {int(oddStart) - 120}},
        {"lead 0", 0, 0, false, {int(oddStart)}},
        {"locked until 30 s after the start", 2, oddStart + 30, false, {int(oddStart) + 30}},
        {"remind at start", 2, 0, true, {int(oddStart) - 120, int(oddStart)}},
    };
    for (const Case &c : cases) {
        // Each case runs both ways against the same expected times, so the sparse checks may not
        // ring later than the fixed tick does.
        for (const bool whenDue : {false, true}) {
            AlertRig rig;
            rig.defaults->set(AppSettings::Key::alertLeadMinutes, c.leadMinutes);
            rig.meetings = {alertMeeting("m", oddStart)};
            const auto beforeCheck = [&c](AlertRig &r) {
                // With lockedUntil at 0 the comparison is false from the beginning, so the screen
                // stays unlocked.
                r.probes.screenLock->locked = r.secondsNow() < c.lockedUntil;
                // Presses Remind after the first ring. Once the snooze has rung at the start, the
                // snoozed set is empty again, but the panel then offers no snooze, and the inner
                // condition keeps it from being called.
                if (c.snoozeAtFirstRing && r.alerts->snoozed().empty() && r.alerts->fired().size() == 1)
                    if (auto *panel = r.panels->panel("m"); panel && panel->onSnooze)
                        panel->onSnooze();
            };
            int checks = 0;
            std::vector<int> rings;
            if (whenDue) {
                rings = ringTimesWhenDue(rig, oddStart + 600, checks, beforeCheck);
            } else {
                // The fixed 5-second tick, from a start on the meeting's second.
                rig.clock->advance(17s);
                // The expected times 3897, 4017 and 4047 all lie a multiple of 5 s after 17 s, so
                // the fixed tick can hit each of them exactly.
                rings = ringTimes(rig, oddStart + 600, beforeCheck);
            }
            EXPECT_EQ(rings, c.rings) << c.name << (whenDue ? " (when due)" : " (every 5 s)");
            if (whenDue) {
                // One check a minute up to 4617 s makes about 77, and holding an alert from 3897
                // to 4047 in 5 s steps adds about 30. A fixed 5 s tick would need more than 900.
                EXPECT_LT(checks, 200) << c.name << ": a check a minute, a few more around the alerts";
            }
        }
    }
}

TEST(AlertCoordinator, NextCheckIsTheNextAlertSnoozeOrStartOfAnOpenPanel)
{
    AlertRig rig;
    rig.defaults->set(AppSettings::Key::alertLeadMinutes, 2);
    const auto at = [](qint64 offset) { return std::optional<QDateTime>(alertEpoch.addSecs(offset)); };
    Meeting allDay = alertMeeting("allday", 3000);
    allDay.isAllDay = true;
    // The list is out of order on purpose for this check: the first entry is an all-day meeting
    // with the earliest start, and the earliest alert, at 4000 - 120 = 3880, belongs to the last
    // entry.
    rig.meetings = {allDay, alertMeeting("late", start + 600), alertMeeting("m", start)};
    EXPECT_EQ(rig.alerts->nextCheck(rig.meetings, rig.clock->now()), at(start - 120)) << "the earliest alert, all-day ones skipped";
    EXPECT_EQ(rig.alerts->nextCheck({}, rig.clock->now()), std::nullopt);

    // Held back while the screen is locked: due now, looked at again.
    rig.probes.screenLock->locked = true;
    // The alert has been due for 20 s, and the check below finds the screen locked and leaves it
    // waiting.
    rig.clock->set(alertEpoch.addSecs(start - 100));
    rig.alerts->check(rig.meetings, rig.clock->now());
    // The answer is the present time and not the missed 3880 s; ringTimesWhenDue takes such an
    // answer as a sign to look again in 5 s.
    EXPECT_EQ(rig.alerts->nextCheck(rig.meetings, rig.clock->now()), rig.clock->now());

    // Rung: the next is the later meeting's alert, or the start of the open panel's meeting.
    rig.probes.screenLock->locked = false;
    rig.alerts->check(rig.meetings, rig.clock->now());
    drainEvents();
    ASSERT_NE(rig.panels->panel("m"), nullptr);
    // The open panel's nudge at 4000 s comes before the alert of "late" at 4600 - 120 = 4480 s.
    EXPECT_EQ(rig.alerts->nextCheck(rig.meetings, rig.clock->now()), at(start));

    // A snooze raises the alert again at the start and tells the model's tick.
    int told = 0;
    // Set only now, after the alert has rung, so the counter sees nothing but the snooze.
    rig.alerts->setScheduleChanged([&told] { ++told; });
    rig.panels->panel("m")->onSnooze();
    EXPECT_EQ(told, 1);
    // The same time as before but for another reason: the start now stands for the snoozed alert
    // and no longer for the nudge of an open panel.
    EXPECT_EQ(rig.alerts->nextCheck(rig.meetings, rig.clock->now()), at(start));
}
