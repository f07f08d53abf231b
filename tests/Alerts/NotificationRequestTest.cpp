/*
 * Checks the text and data that notification requests carry for a meeting and for the daily brief.
 * The meeting tests pass the posting time and zone explicitly, so the minute counts are
 * repeatable. The brief test changes one brief step by step, so each later expectation builds on
 * the fields cleared before it.
 */
#include "Alerts/NotificationRequest.h"

#include "Presentation/MeetingCount.h"

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace NotificationRequestTestCases {

namespace {

const QDateTime start(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
// On this date New York is five hours behind UTC, so the 10:00 UTC start reads as 05:00 there.
const QTimeZone zone("America/New_York");

Meeting meeting()
{
    Meeting m;
    m.id = QStringLiteral("evt1");
    m.title = QStringLiteral("Roadmap sync");
    m.start = start;
    m.end = start.addSecs(1800);
    return m;
}

TEST(NotificationRequest, MeetingSubtitleCountsMinutesFromPosting)
{
    // Taken from the meeting itself, so this test pins the countdown and the separator but not the
    // format of the time range.
    const QString when = meeting().promptTimeRangeText(zone);
    struct Case {
        qint64 secondsBefore;
        QString subtitle;
    };
    // Minutes are rounded, not cut off: 29 s is 0.48 and gives 0, shown as starting now, while 90
    // s is 1.5 and gives 2. A negative count also reads as starting now.
    const Case cases[] = {
        {29, QStringLiteral("Starting now \u00B7 ") + when},
        {30, QStringLiteral("Starts in 1 min \u00B7 ") + when}, // half a minute rounds away from zero
        {31, QStringLiteral("Starts in 1 min \u00B7 ") + when},
        {90, QStringLiteral("Starts in 2 min \u00B7 ") + when},
        {-40, QStringLiteral("Starting now \u00B7 ") + when}, // a snoozed alert raised after the start
        {600, QStringLiteral("Starts in 10 min \u00B7 ") + when},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NotificationRequest::meetingSubtitle(meeting(), start.addSecs(-c.secondsBefore), zone), c.subtitle)
            << c.secondsBefore;

    // An all-day meeting still counts down to its start; only the time range gives way to fixed
    // words.
    Meeting allDay = meeting();
    allDay.isAllDay = true;
    EXPECT_EQ(NotificationRequest::meetingSubtitle(allDay, start.addSecs(-600), zone),
              QStringLiteral("Starts in 10 min \u00B7 All day"));
}

TEST(NotificationRequest, MeetingRequestCarriesTheAlertKeyBodyAndJoinLink)
{
    Meeting m = meeting();
    const NotificationRequest bare = NotificationRequest::forMeeting(m, std::nullopt, false, start, zone);
    EXPECT_EQ(bare.identifier, m.alertKey());
    EXPECT_EQ(bare.title, QStringLiteral("Roadmap sync"));
    EXPECT_EQ(bare.body, std::nullopt);
    EXPECT_TRUE(bare.userInfo.isEmpty());
    EXPECT_FALSE(bare.passive);

    // The space in the query makes the link change form when encoded, so the check below parses
    // the stored text back into a QUrl instead of comparing strings.
    m.joinURL = QUrl(QStringLiteral("https://zoom.us/j/123?pwd=a b"));
    const NotificationRequest full = NotificationRequest::forMeeting(m, QStringLiteral("Ask about Q3"), true, start, zone);
    EXPECT_EQ(full.identifier, bare.identifier); // the active one replaces the passive one
    EXPECT_EQ(full.body, QStringLiteral("Ask about Q3"));
    EXPECT_TRUE(full.passive);
    EXPECT_EQ(QUrl(full.userInfo.value(QStringLiteral("joinURL"))), *m.joinURL);
}

TEST(NotificationRequest, BriefTitleAndBody)
{
    DailyBrief brief;
    brief.day = QStringLiteral("2026-03-02");
    brief.stats.count = 3;
    brief.summary = QStringLiteral("A calm day.");
    brief.focus = {{QStringLiteral("Send the deck")}, {QStringLiteral("Book the room")}};

    NotificationRequest request = NotificationRequest::forBrief(brief, &MeetingCount::label);
    EXPECT_EQ(request.identifier, QStringLiteral("brief-2026-03-02"));
    // The 3 comes from stats.count, worded by the label function passed in, and the 2 is the
    // number of focus items.
    EXPECT_EQ(request.title, QStringLiteral("Your day: 3 meetings \u00B7 2 to remember"));
    EXPECT_EQ(request.body, QStringLiteral("A calm day."));
    EXPECT_EQ(request.userInfo.value(QStringLiteral("action")), QStringLiteral("openPopover"));
    EXPECT_EQ(request.category, NotificationRequest::Category::brief);

    // Without a summary the body falls back to the first focus item.
    brief.summary.reset();
    EXPECT_EQ(NotificationRequest::forBrief(brief, &MeetingCount::label).body, QStringLiteral("Send the deck"));

    // The summary is still unset here, so with no focus items either the body becomes the fixed
    // prompt, and the title drops its part about things to remember.
    brief.focus.clear();
    brief.stats.count = 0;
    request = NotificationRequest::forBrief(brief, &MeetingCount::label);
    EXPECT_EQ(request.title, QStringLiteral("Your day: 0 meetings"));
    EXPECT_EQ(request.body, QStringLiteral("Open Quorvanta for today's briefing."));
}

} // namespace

} // namespace NotificationRequestTestCases
