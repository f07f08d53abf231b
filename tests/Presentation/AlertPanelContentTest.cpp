/*
 * Checks the texts of the alert panel: the countdown around a meeting's start, the moment the
 * meeting counts as started, and the details line. The tests hand fixed instants, a fixed zone and
 * a fixed locale to the functions, so the machine's clock does not enter. They share one start
 * instant, and meeting() returns a fresh thirty-minute meeting by value, which a test can change
 * without touching the next one.
 */
#include "Presentation/AlertPanelContent.h"

#include "Models/AttendeeNames.h"

#include <gtest/gtest.h>

namespace {

const QDateTime start(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

TEST(AlertPanelContent, CountdownRoundsToWholeSecondsAndPicksItsText)
{
    struct Case {
        double secondsBefore;
        const char *text;
    };
    // Seconds are rounded before the text is chosen: 0.5 becomes 1 and still counts down, 0.4
    // becomes 0. After the start, -59.5 rounds to a full minute, but -119 stays at 1 because
    // minutes are cut, not rounded.
    const Case cases[] = {
        {245, "Starts in 4:05"},
        {3600, "Starts in 60:00"},
        {7200, "Starts in 120:00"},
        {0.5, "Starts in 0:01"}, // halves away from zero
        {0.4, "Starting now"},
        {0, "Starting now"},
        {-59.4, "Starting now"},
        {-59.5, "Started 1 min ago"},
        {-119, "Started 1 min ago"},
        {-120, "Started 2 min ago"},
    };
    for (const Case &c : cases) {
        const QDateTime now = start.addMSecs(qint64(-c.secondsBefore * 1000));
        EXPECT_EQ(AlertPanelContent::countdown(start, now), QString::fromUtf8(c.text)) << c.secondsBefore;
    }
}

TEST(AlertPanelContent, StartedOnlyFromTheStartItself)
{
    // 0.4 s before the start the text already reads "Starting now", but the header is not yet red.
    EXPECT_FALSE(AlertPanelContent::isStarted(start, start.addMSecs(-400)));
    EXPECT_TRUE(AlertPanelContent::isStarted(start, start));
}

Meeting meeting()
{
    Meeting m;
    m.id = QStringLiteral("m");
    m.title = QStringLiteral("Design review");
    m.start = start;
    m.end = start.addSecs(1800);
    return m;
}

TEST(AlertPanelContent, DetailsLineJoinsThePartsThatArePresent)
{
    const QTimeZone zone("Asia/Seoul");
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QString time = meeting().promptTimeRangeText(zone, locale);

    Meeting plain = meeting();
    EXPECT_EQ(AlertPanelContent::detailsLine(plain, zone, locale), time);

    Meeting allDay = meeting();
    allDay.isAllDay = true;
    EXPECT_EQ(AlertPanelContent::detailsLine(allDay, zone, locale), QStringLiteral("All day"));

    Meeting full = meeting();
    Attendee ana;
    ana.email = QStringLiteral("ana.lee@example.com");
    ana.name = QStringLiteral("Ana Lee");
    Attendee bo;
    bo.email = QStringLiteral("bo@example.com");
    Attendee cy;
    cy.email = QStringLiteral("cy@example.com");
    full.attendees = {ana, bo, cy};
    full.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    const QString line = AlertPanelContent::detailsLine(full, zone, locale);
    // The indexed reads below need three parts, so the ASSERT stops the test first if the count
    // differs.
    const QStringList parts = line.split(QStringLiteral(" \u00B7 "));
    ASSERT_EQ(parts.size(), 3) << line.toStdString();
    EXPECT_EQ(parts.at(0), time);
    EXPECT_EQ(parts.at(1), *AttendeeNames::summary(full.otherAttendees(), 2));
    EXPECT_EQ(parts.at(2), *full.joinServiceName());
}

} // namespace
