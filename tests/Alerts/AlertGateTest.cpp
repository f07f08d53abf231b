/*
 * Checks the rules that decide whether a due meeting rings, is notified silently or is held back.
 * SystemQuietState turns the probes and the silence setting into one optional QuietReason, and
 * AlertGate splits the due meetings by such a reason. FocusMonitor reads the do-not-disturb probe
 * by itself, and AlertPlanner picks the open panels to nudge. Each piece is tested alone on
 * meetings placed around alertEpoch, so no result depends on the real time.
 */
#include "Alerts/AlertGate.h"
#include "Alerts/AlertPlanner.h"
#include "Alerts/FocusMonitor.h"
#include "Alerts/SystemQuietState.h"

#include "AlertTestSupport.h"

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

QStringList ids(const std::vector<Meeting> &meetings)
{
    QStringList out;
    for (const Meeting &m : meetings)
        out << m.id;
    return out;
}

TEST(AlertGate, SplitsDueMeetingsByQuietReason)
{
    const std::vector<Meeting> due{alertMeeting("a", 60), alertMeeting("b", 90), alertMeeting("c", 120)};
    // The key comes from a second meeting built with the same values, so the match rests on
    // alertKey() being equal for equal meetings, not on object identity.
    const QSet<QString> notified{alertMeeting("b", 90).alertKey()};
    struct Case {
        const char *name;
        std::optional<QuietReason> quiet;
        QStringList ring;
        QStringList silent;
    };
    // Meeting b is already in the notified set, yet it still rings when nothing is quiet; that set
    // only matters in the focus row, which leaves a and c.
    const Case cases[] = {
        {"not quiet: all ring, in order", std::nullopt, {"a", "b", "c"}, {}},
        {"screen locked: nothing", QuietReason::screenLocked, {}, {}},
        {"display asleep: nothing", QuietReason::displayAsleep, {}, {}},
        {"focus: those not yet notified", QuietReason::focus, {}, {"a", "c"}},
    };
    for (const Case &c : cases) {
        const auto split = AlertGate::split(due, c.quiet, notified);
        EXPECT_EQ(ids(split.ring), c.ring) << c.name;
        EXPECT_EQ(ids(split.silentNotify), c.silent) << c.name;
    }
    EXPECT_TRUE(AlertGate::split({alertMeeting("b", 90)}, QuietReason::focus, notified).silentNotify.empty());
}

TEST(AlertPlanner, NudgesOpenPanelsInTheirFirstTwoMinutes)
{
    const Meeting m = alertMeeting("a", 0);
    struct Case {
        qint64 nowMs; // after the start
        bool nudged;
        bool expected;
    };
    // The window is half-open: with a limit of 120 seconds, 119900 ms after the start still nudges
    // and 120000 ms does not. The last row lies well inside the window, so only the key already in
    // the nudged set can hold it back.
    const Case cases[] = {
        {-1000, false, false}, {0, false, true}, {119900, false, true}, {120000, false, false}, {60000, true, false},
    };
    for (const Case &c : cases) {
        QSet<QString> nudged;
        if (c.nudged)
            nudged.insert(m.alertKey());
        const auto result = AlertPlanner::startNudges({m}, m.start.addMSecs(c.nowMs), nudged, 120);
        EXPECT_EQ(result.size(), c.expected ? 1u : 0u) << c.nowMs;
    }
    // The order of the open panels is kept.
    const auto both = AlertPlanner::startNudges({alertMeeting("z", 0), alertMeeting("y", -10)}, alertEpoch, {}, 120);
    // At alertEpoch z is 0 s and y 10 s into its meeting, so both qualify. Sorting by start or by
    // id would put y first and fail here.
    EXPECT_EQ(ids(both), (QStringList{"z", "y"}));
}

TEST(SystemQuietState, FirstReasonThatHolds)
{
    struct Case {
        const char *name;
        bool asleep;
        bool locked;
        std::optional<bool> doNotDisturb;
        bool silenceDuringFocus;
        std::optional<QuietReason> expected;
    };
    // The second and third rows have several reasons true at once, which fixes the ranking:
    // display asleep, then locked, then focus. A do-not-disturb state without a value gives no
    // reason to be quiet.
    const Case cases[] = {
        {"nothing", false, false, false, true, std::nullopt},
        {"asleep and locked: asleep", true, true, true, true, QuietReason::displayAsleep},
        {"locked during do-not-disturb: locked", false, true, true, true, QuietReason::screenLocked},
        {"do-not-disturb with silence on", false, false, true, true, QuietReason::focus},
        {"do-not-disturb with silence off", false, false, true, false, std::nullopt},
        {"do-not-disturb unreadable", false, false, std::nullopt, true, std::nullopt},
    };
    for (const Case &c : cases) {
        // Directory, settings and probes are new for each case, so a stored setting or a count of
        // asks cannot carry over into the next row.
        TempDir dir;
        UserDefaults defaults(dir.filePath("settings.conf"));
        AppSettings::registerDefaults(defaults);
        defaults.set(AppSettings::Key::alertSilenceDuringFocus, c.silenceDuringFocus);
        FakeQuietProbes probes;
        probes.display->asleep = c.asleep;
        probes.screenLock->locked = c.locked;
        probes.doNotDisturb->on = c.doNotDisturb;
        SystemQuietState state({probes.display, probes.screenLock, probes.doNotDisturb}, defaults);
        EXPECT_EQ(state.current(), c.expected) << c.name;
        if (!c.silenceDuringFocus) {
            EXPECT_EQ(probes.doNotDisturb->asks, 0) << "the desktop is not asked while the setting is off";
        }
    }
}

TEST(FocusMonitor, ReadableMeansAuthorizedAndNothingIsEverAsked)
{
    struct Case {
        std::optional<bool> on;
        FocusMonitor::AuthorizationStatus status;
        bool focused;
    };
    // Authorization follows whether the probe gives a value, not what the value is: false is still
    // authorized, while no value is denied and counts as not focused.
    const Case cases[] = {
        {true, FocusMonitor::AuthorizationStatus::authorized, true},
        {false, FocusMonitor::AuthorizationStatus::authorized, false},
        {std::nullopt, FocusMonitor::AuthorizationStatus::denied, false},
    };
    for (const Case &c : cases) {
        FakeDoNotDisturbProbe probe;
        probe.on = c.on;
        EXPECT_EQ(FocusMonitor::authorizationStatus(probe), c.status);
        EXPECT_EQ(FocusMonitor::isFocused(probe), c.focused);
        // Both requests share this counter, so a completion run on the first call or only on a
        // repeat would show.
        int completions = 0;
        FocusMonitor::requestAuthorizationIfNeeded(probe, [&] { ++completions; });
        FocusMonitor::requestAuthorizationIfNeeded(probe, [&] { ++completions; });
        EXPECT_EQ(completions, 0);
    }
}

TEST(QuietReason, CaseNames)
{
    EXPECT_EQ(rawValue(QuietReason::focus), "focus");
    EXPECT_EQ(rawValue(QuietReason::screenLocked), "screenLocked");
    EXPECT_EQ(rawValue(QuietReason::displayAsleep), "displayAsleep");
}

} // namespace
