/*
 * Checks the rule that decides whether something stands in the way of a restart, and which reason
 * is reported. A table feeds fixed snapshots to the decision, covering the edges of each limit and
 * the order of precedence; separate tests cover how the busy flag is derived and the text logged
 * for each reason. Time comes from a constant, so no clock is involved.
 */
#include "App/RestartBlocker.h"

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace RestartBlockerTestCases {

namespace {

using UpdateTiming::Blocker;

const QDateTime noon = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

Meeting meeting(const QDateTime &start, int minutes = 30)
{
    Meeting m;
    m.id = "m";
    m.start = start;
    m.end = start.addSecs(minutes * 60);
    return m;
}

TEST(RestartBlocker, TheFirstReasonThatHoldsWins)
{
    // Began at 11:00 and lasts 24 hours, so it spans noon; only the all-day flag keeps it from
    // blocking.
    Meeting allDay = meeting(noon.addSecs(-3600), 24 * 60);
    allDay.isAllDay = true;
    Meeting declined = meeting(noon.addSecs(-60));
    declined.selfResponse = "declined";
    Meeting tentative = meeting(noon.addSecs(-60));
    tentative.selfResponse = "tentative";

    const struct {
        const char *name;
        std::vector<Meeting> meetings;
        // No value means the idle time is unknown, which does not block. Rows about other reasons
        // use 600 s, well past the 120 s limit.
        std::optional<double> idle;
        bool popover;
        bool busy;
        std::optional<Blocker> expected;
    } table[] = {
        {"nothing going on", {}, 600, false, false, std::nullopt},
        {"meeting in exactly 900 s", {meeting(noon.addSecs(900))}, 600, false, false, Blocker::meeting},
        {"meeting in 901 s", {meeting(noon.addSecs(901))}, 600, false, false, std::nullopt},
        {"meeting under way", {meeting(noon.addSecs(-60))}, 600, false, false, Blocker::meeting},
        {"meeting ending now", {meeting(noon.addSecs(-1800))}, 600, false, false, std::nullopt},
        {"all-day meeting under way", {allDay}, 600, false, false, std::nullopt},
        {"declined meeting under way", {declined}, 600, false, false, std::nullopt},
        {"tentative meeting under way", {tentative}, 600, false, false, Blocker::meeting},
        {"idle exactly 120 s", {}, 120, false, false, std::nullopt},
        {"idle 119.9 s", {}, 119.9, false, false, Blocker::notIdle},
        {"idle time unknown", {}, std::nullopt, false, false, std::nullopt},
        {"meeting wins over popover", {meeting(noon)}, 0, true, true, Blocker::meeting},
        {"popover wins over busy", {}, 0, true, true, Blocker::popoverOpen},
        {"busy wins over input", {}, 0, false, true, Blocker::busy},
    };
    // The last three rows set idle to 0, so several reasons hold at once and the result shows the
    // order: meeting, popover, busy, then input. A meeting that began 1800 s ago lasts 30 minutes
    // and ends exactly at noon, so it no longer blocks.
    for (const auto &row : table) {
        const RestartBlocker::State state{noon, row.meetings, row.idle, row.popover, row.busy};
        EXPECT_EQ(RestartBlocker::decide(state), row.expected) << row.name;
    }
}

TEST(RestartBlocker, BusyMeansWorkForTodayOrALoadingAnswer)
{
    // A failed state is finished work and does not count as busy, but one loading entry beside it
    // is enough.
    QMap<QString, PrepState> ready{{"a", PrepState::failed("x")}};
    QMap<QString, PrepState> loading{{"a", PrepState::failed("x")}, {"b", PrepState::loading()}};
    EXPECT_FALSE(RestartBlocker::isBusy(ready, {}, "2026-03-02", false));
    EXPECT_TRUE(RestartBlocker::isBusy(loading, {}, "2026-03-02", false));
    EXPECT_TRUE(RestartBlocker::isBusy(ready, {"2026-03-02"}, "2026-03-02", false));
    // Another day's brief being made does not count.
    EXPECT_FALSE(RestartBlocker::isBusy(ready, {"2026-03-03"}, "2026-03-02", false));
    EXPECT_TRUE(RestartBlocker::isBusy(ready, {}, "2026-03-02", true));
}

TEST(RestartBlocker, LogsEachReasonUnderItsValue)
{
    // Spelled out as literals, so renaming an enumerator cannot silently change the logged text.
    EXPECT_EQ(UpdateTiming::rawValue(Blocker::meeting), "meeting");
    EXPECT_EQ(UpdateTiming::rawValue(Blocker::notIdle), "not_idle");
    EXPECT_EQ(UpdateTiming::rawValue(Blocker::popoverOpen), "popover_open");
    EXPECT_EQ(UpdateTiming::rawValue(Blocker::busy), "busy");
}

} // namespace

} // namespace RestartBlockerTestCases
