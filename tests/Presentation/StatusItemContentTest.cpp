/*
 * Checks how the menu bar item picks its symbol and title from the sign-in state, the meetings and
 * the current time. The helpers build meetings on one fixed day in Seoul time and hand them over
 * in UTC, so the zone given to resolve decides the hour that is shown. The clock and the text
 * measure are passed in as well, which keeps the results independent of the machine.
 */
#include "Presentation/StatusItemContent.h"

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace StatusItemContentTestCases {

namespace {

const QTimeZone seoul("Asia/Seoul");

// Seoul is nine hours ahead of UTC, so at(14, 0) becomes 05:00 UTC. Reading the hour without
// converting back would show the wrong time and pick the morning symbol.
QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second), seoul).toUTC();
}

Meeting meeting(const QString &title, const QDateTime &start, int minutes = 30)
{
    Meeting m;
    m.id = "primary|" + title;
    m.eventID = title;
    m.title = title;
    m.start = start;
    m.end = start.addSecs(minutes * 60);
    return m;
}

// One point a character: titles never need cutting here.
qreal narrow(const QString &text)
{
    // The width is the count of UTF-16 units, so no font is needed.
    return text.size() * 1.0;
}

TEST(StatusItemContent, TheFirstMatchingRowGivesSymbolAndTitle)
{
    // The rules are tried from the top: signed out beats everything, then a live meeting, then the
    // next one, then the free day. With showNext off the title is dropped, and an upcoming meeting
    // gets a plain calendar symbol instead of one that depends on the time.
    const struct {
        const char *name;
        bool signedIn;
        std::vector<Meeting> meetings;
        QDateTime now;
        bool showNext;
        StatusItemContent expected;
    } table[] = {
        {"signed out with meetings", false, {meeting("Standup", at(10, 0))}, at(9, 0), true,
         {"calendar.badge.exclamationmark", std::nullopt}},
        {"nothing left today", true, {meeting("Earlier", at(8, 0))}, at(9, 0), true, {"quorvanta.freeDay", std::nullopt}},
        {"no meetings at all", true, {}, at(9, 0), false, {"quorvanta.freeDay", std::nullopt}},
        {"live, title on", true, {meeting("Standup", at(9, 0))}, at(9, 5), true, {"person.2.wave.2.fill", "Now · Standup"}},
        {"live, title off", true, {meeting("Standup", at(9, 0))}, at(9, 5), false, {"person.2.wave.2.fill", std::nullopt}},
        {"next, title off", true, {meeting("Review", at(14, 0))}, at(9, 0), false, {"calendar.badge.clock", std::nullopt}},
        // 9 minutes 30 seconds count as 10.
        {"starts in 9 min 30 s", true, {meeting("Review [ext]", at(10, 0))}, at(9, 50, 30), true,
         {"hourglass.tophalf.filled", "10 min Review"}},
        {"starts in exactly 10 min", true, {meeting("Review", at(10, 0))}, at(9, 50), true,
         {"hourglass.tophalf.filled", "10 min Review"}},
        {"morning, more than 10 min away", true, {meeting("Sync", at(11, 59))}, at(9, 0), true, {"sunrise.fill", "11:59 Sync"}},
        {"noon, more than 10 min away", true, {meeting("Lunch", at(12, 0))}, at(9, 0), true, {"sunset", "12:00 Lunch"}},
        {"evening", true, {meeting("Call", at(18, 30))}, at(9, 0), true, {"sunset", "6:30 Call"}},
        // Soon after midnight, the next day's meeting is the next one.
        {"after midnight", true, {meeting("Early", at(23, 50).addSecs(3600))}, at(23, 55), true,
         {"sunrise.fill", "12:50 Early"}},
    };
    // Minutes are rounded up, so 9:50:30 to 10:00 reads "10 min" and still counts as within ten.
    // Noon divides the symbols: 11:59 gets the sunrise, 12:00 the sunset. Hours use the 12-hour
    // clock, so 18:30 reads "6:30" and 00:50 reads "12:50".
    for (const auto &row : table) {
        EXPECT_EQ(StatusItemContent::resolve(row.signedIn, row.meetings, row.now, row.showNext, seoul, narrow), row.expected)
            << row.name;
    }
}

TEST(StatusItemContent, SkipsDeclinedAndAllDayMeetings)
{
    // At 9:05 both this meeting and the all-day one are under way, so counting either would give a
    // "Now" title instead of the 15:00 meeting.
    Meeting declined = meeting("Declined", at(9, 0));
    declined.selfResponse = "declined";
    Meeting allDay = meeting("Holiday", at(0, 0), 24 * 60);
    allDay.isAllDay = true;
    const auto content = StatusItemContent::resolve(true, {allDay, declined, meeting("Later", at(15, 0))}, at(9, 5), true,
                                                    seoul, narrow);
    EXPECT_EQ(content, (StatusItemContent{"sunset", "3:00 Later"}));
}

} // namespace

} // namespace StatusItemContentTestCases
