/*
 * Checks how a day's meetings turn into agenda rows, with rows for free time put between them, and
 * how those rows are compared and identified. Small builders make meetings on one fixed UTC day,
 * AgendaItem::timeline() lays them out, and describe() reduces the rows to short texts that a
 * table can state. The remaining tests look at the row values themselves, which the texts leave
 * out: whole meetings, equality and ids.
 */
#include "Models/AgendaItem.h"

#include <gtest/gtest.h>

namespace {

// Times of 2025-03-04 in UTC, "HH:mm" or "HH:mm:ss".
QDateTime at(const char *time)
{
    const QString text = QString::fromLatin1(time);
    // The length chooses the format: "10:00" has five characters, while "10:59:59" has more and is
    // read with seconds.
    const QTime clock = QTime::fromString(text, text.size() > 5 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return QDateTime(QDate(2025, 3, 4), clock, Qt::UTC);
}

// The title equals the short id, so describe() can show which meeting a row holds.
Meeting meeting(const char *id, const char *start, const char *end)
{
    Meeting m;
    m.id = QStringLiteral("primary|") + QString::fromLatin1(id);
    m.eventID = QString::fromLatin1(id);
    m.calendarID = QStringLiteral("primary");
    m.title = QString::fromLatin1(id);
    m.start = at(start);
    m.end = at(end);
    return m;
}

// Takes a copy, so it can be wrapped around meeting() inside a table and leaves the caller's
// meeting unchanged.
Meeting declined(Meeting m)
{
    m.selfResponse = QStringLiteral("declined");
    return m;
}

Meeting allDay(Meeting m)
{
    m.isAllDay = true;
    return m;
}

// "A", "B" for meetings by title, "free 10:00-13:00" for free rows.
QStringList describe(const std::vector<AgendaItem> &rows)
{
    QStringList out;
    for (const AgendaItem &row : rows) {
        if (const Meeting *m = row.meetingValue())
            out << m->title;
        else
            out << QStringLiteral("free %1-%2").arg(row.freeValue()->start.toString("HH:mm:ss"), row.freeValue()->end.toString("HH:mm:ss"));
    }
    return out;
}

constexpr double hour = 3600;

} // namespace

TEST(AgendaItemTimeline, RowsOfADay)
{
    struct Case {
        const char *name;
        std::vector<Meeting> meetings;
        // Where the cursor starts. Without it the time before the first meeting is unknown and
        // gets no free row.
        std::optional<QDateTime> after;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"no meetings", {}, at("08:00"), {}},
        {"no cursor before the first meeting", {meeting("A", "12:00", "13:00")}, std::nullopt, {"A"}},
        {"free time from `after`", {meeting("A", "12:00", "13:00")}, at("08:00"), {"free 08:00:00-12:00:00", "A"}},
        {"declined meeting neither gets a row nor moves the cursor",
         {meeting("A", "09:00", "10:00"), declined(meeting("B", "11:00", "11:30")), meeting("C", "13:00", "14:00")},
         std::nullopt,
         {"A", "B", "free 10:00:00-13:00:00", "C"}},
        {"the cursor never moves back",
         {meeting("A", "09:00", "12:00"), meeting("B", "10:00", "10:30"), meeting("C", "13:00", "14:00")},
         std::nullopt,
         {"A", "B", "free 12:00:00-13:00:00", "C"}},
        {"exactly the minimum gap", {meeting("A", "09:00", "10:00"), meeting("B", "11:00", "12:00")}, std::nullopt,
         {"A", "free 10:00:00-11:00:00", "B"}},
        {"one second short", {meeting("A", "09:00", "10:00"), meeting("B", "10:59:59", "12:00")}, std::nullopt, {"A", "B"}},
        {"all-day meeting leaves the cursor at `after`", {allDay(meeting("D", "00:00", "23:59")), meeting("A", "10:00", "11:00")},
         at("08:00"),
         {"D", "free 08:00:00-10:00:00", "A"}},
        {"overlapping meeting gets no row", {meeting("A", "09:00", "11:00"), meeting("B", "10:00", "13:00")}, at("05:00"),
         {"free 05:00:00-09:00:00", "A", "B"}},
        {"no row after the last meeting", {meeting("A", "09:00", "10:00")}, std::nullopt, {"A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The minimum gap is an hour and counts as long enough: 10:00 to 11:00 is 3600 s and gives
        // a row, while 10:00 to 10:59:59 is 3599 s and gives none. The cursor is the latest end so
        // far: after A until 12:00, B ending at 10:30 leaves it at 12:00.
        EXPECT_EQ(describe(AgendaItem::timeline(c.meetings, c.after, hour)), c.expected);
    }
}

TEST(AgendaItemTimeline, RowsCarryWholeMeetingsAndTheirOwnIdentity)
{
    const Meeting a = meeting("A", "09:00", "10:00");
    const auto rows = AgendaItem::timeline({a}, at("08:00"), hour);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], AgendaItem::free(at("08:00"), at("09:00")));
    EXPECT_EQ(rows[1], AgendaItem::meeting(a));
    EXPECT_EQ(rows[1].id(), a.id);

    // Keeps the id and changes the title: rows must still differ, so that a renamed meeting is
    // noticed as a change.
    Meeting renamed = a;
    renamed.title = QStringLiteral("Renamed");
    EXPECT_NE(AgendaItem::meeting(renamed), rows[1]);
    EXPECT_NE(AgendaItem::free(at("08:00"), at("09:30")), rows[0]);
}

// The id is built from the start in seconds since 1970, with at least one decimal and no more than
// needed: 120'000 ms gives 120.0 and 120'500 ms gives 120.5. Starts before 1970 are negative.
TEST(AgendaItemTimeline, FreeRowIdsAreShortestSeconds)
{
    struct Case {
        qint64 msecs;
        const char *id;
    };
    for (const Case &c : {Case{120'000, "free|120.0"}, Case{120'500, "free|120.5"}, Case{1'741'078'800'000, "free|1741078800.0"},
                          Case{1'741'078'800'123, "free|1741078800.123"}, Case{-1'500, "free|-1.5"}}) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC);
        // The end doesn't appear in the expected id, so it plays no part in the identity of a free
        // row.
        EXPECT_EQ(AgendaItem::free(start, start.addSecs(60)).id(), c.id);
    }
}
