/*
 * Checks the figures computed for one day of meetings and the time zone arithmetic of the morning
 * schedule. Day collects meetings given as wall-clock texts, stats() passes them to
 * DayStats::compute with noon of the date, and free() turns the free window back into texts of the
 * same zone. The ZonedTime and MorningBriefSchedule tests call those functions directly, mainly
 * around the two dates in 2026 when New York changes its clocks. Seoul keeps one offset, UTC+9,
 * and serves where no change should interfere.
 */
#include "Services/AI/DayStats.h"
#include "Services/AI/MorningBriefSchedule.h"
#include "Services/AI/ZonedTime.h"

#include <QLocale>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace DayStatsTestCases {

using namespace Qt::StringLiterals;

namespace {

const QTimeZone seoul("Asia/Seoul");
const QTimeZone newYork("America/New_York");

// A wall-clock time of a date in a zone ("HH:mm"), for days without a change at that time.
QDateTime local(const QDate &date, const char *time, const QTimeZone &zone)
{
    return QDateTime(date, QTime::fromString(QString::fromLatin1(time), u"HH:mm"_s), zone).toUTC();
}

Attendee person(const char *email, bool isSelf = false, bool isResource = false)
{
    Attendee a;
    a.email = QString::fromUtf8(email);
    a.isSelf = isSelf;
    a.isResource = isResource;
    return a;
}

struct Day {
    QDate date;
    QTimeZone zone;
    std::vector<Meeting> meetings;

    // The reference points into the vector, so finish with it before the next add(), which may
    // move the elements. Ids count up from m0, as the size is read before the insertion.
    Meeting &add(const char *from, const char *to)
    {
        Meeting m;
        m.id = u"m%1"_s.arg(meetings.size());
        m.title = m.id;
        m.start = local(date, from, zone);
        m.end = local(date, to, zone);
        meetings.push_back(m);
        return meetings.back();
    }

    // Noon only tells compute() which date is meant. Passing std::nullopt stands for an unknown
    // address of one's own.
    DayStats stats(std::optional<QString> selfEmail = u"me@corp.example"_s) const
    {
        return DayStats::compute(meetings, local(date, "12:00", zone), selfEmail, zone);
    }

    // Gives two empty strings when there is no window, which equals a default Window. A window
    // with only one end is reported as a failure.
    std::pair<QString, QString> free() const
    {
        const DayStats s = stats();
        EXPECT_EQ(s.freeStart.has_value(), s.freeEnd.has_value());
        if (!s.freeStart)
            return {};
        auto hm = [this](const QDateTime &t) { return t.toTimeZone(zone).toString(u"HH:mm"_s); };
        return {hm(*s.freeStart), hm(*s.freeEnd)};
    }
};

using Window = std::pair<QString, QString>;

Window window(const char *from, const char *to)
{
    return {QString::fromLatin1(from), QString::fromLatin1(to)};
}

} // namespace

TEST(DayStats, AnEmptyDayIsFreeFromNineToSix)
{
    const Day day{QDate(2026, 3, 2), seoul, {}};
    const DayStats stats = day.stats();
    EXPECT_EQ(stats.count, 0);
    EXPECT_EQ(stats.totalMinutes, 0);
    EXPECT_FALSE(stats.firstStart.has_value());
    EXPECT_EQ(stats.hostingCount, 0);
    EXPECT_EQ(stats.externalCount, 0);
    EXPECT_EQ(day.free(), window("09:00", "18:00"));
    EXPECT_EQ(*stats.freeStart, local(day.date, "09:00", seoul));
}

TEST(DayStats, LeavesOutAllDayAndDeclinedMeetings)
{
    Day day{QDate(2026, 3, 2), seoul, {}};
    day.add("10:00", "11:00").isAllDay = true;
    day.add("12:00", "17:00").selfResponse = u"declined"_s;
    // Comparing with an empty day covers all figures at once: the two meetings must leave no trace
    // in minutes, first start or free time.
    EXPECT_EQ(day.stats(), (Day{day.date, seoul, {}}.stats()));

    day.add("13:00", "14:00").selfResponse = u"Declined"_s; // only exactly "declined" is left out
    EXPECT_EQ(day.stats().count, 1);
}

TEST(DayStats, CountsOverlapsInFullButFreesOnlyTheUnion)
{
    Day day{QDate(2026, 3, 2), seoul, {}};
    // The later meeting is added first, so the result can't depend on the order. The minutes are
    // 90 + 60 = 150, though together the two cover only 09:00 to 11:00.
    day.add("09:30", "11:00");
    day.add("09:00", "10:00");
    const DayStats stats = day.stats();
    EXPECT_EQ(stats.count, 2);
    EXPECT_EQ(stats.totalMinutes, 150);
    EXPECT_EQ(*stats.firstStart, local(day.date, "09:00", seoul));
    EXPECT_EQ(day.free(), window("11:00", "18:00"));
}

TEST(DayStats, TruncatesEachMeetingsMinutes)
{
    Day day{QDate(2026, 3, 2), seoul, {}};
    Meeting &m = day.add("10:00", "10:00");
    // 59 minutes 59 seconds count as 59; rounding would make them 60.
    m.end = m.start.addSecs(59 * 60 + 59);
    day.add("11:00", "11:30");
    EXPECT_EQ(day.stats().totalMinutes, 59 + 30);
}

TEST(DayStats, PicksTheLongestGapOfAtLeastFortyFiveMinutes)
{
    // An empty window means that no gap reached 45 minutes, as with 09:50 to 10:34, which is 44.
    // In the first row the 60 minutes from 09:00 beat the 45 from 10:40. In the fourth, three gaps
    // of an hour tie and the first one wins.
    const struct {
        std::vector<std::pair<const char *, const char *>> meetings;
        Window free;
    } cases[] = {
        {{{"10:00", "10:40"}, {"11:25", "18:00"}}, window("09:00", "10:00")},
        {{{"09:00", "09:50"}, {"10:35", "18:00"}}, window("09:50", "10:35")}, // exactly 45 minutes
        {{{"09:00", "09:50"}, {"10:34", "18:00"}}, {}},
        {{{"10:00", "12:00"}, {"13:00", "17:00"}}, window("09:00", "10:00")}, // equal gaps: the earliest
        {{{"07:00", "09:00"}, {"18:00", "19:00"}}, window("09:00", "18:00")}, // outside the working day
        {{{"17:30", "19:00"}}, window("09:00", "17:30")},
        {{{"08:00", "10:00"}, {"09:00", "09:30"}}, window("10:00", "18:00")}, // a contained meeting keeps the cursor
        {{{"09:00", "18:00"}}, {}},
    };
    for (const auto &c : cases) {
        // A new Day for each row keeps the meetings of earlier rows out.
        Day day{QDate(2026, 3, 2), seoul, {}};
        for (const auto &[from, to] : c.meetings)
            day.add(from, to);
        EXPECT_EQ(day.free(), c.free) << c.meetings.front().first;
    }
}

TEST(DayStats, CountsHostedAndExternalMeetings)
{
    Day day{QDate(2026, 3, 2), seoul, {}};
    Meeting &rooms = day.add("09:00", "10:00");
    // Organized by the user, but with only a room besides: it counts neither as hosted nor,
    // despite the room's foreign domain, as external.
    rooms.isOrganizedByMe = true;
    rooms.attendees = {person("me@corp.example", true), person("room@resource.calendar.google.com", false, true)};
    Meeting &hosted = day.add("10:00", "11:00");
    hosted.isOrganizedByMe = true;
    hosted.attendees = {person("me@corp.example", true), person("kim@CORP.EXAMPLE")};
    Meeting &external = day.add("11:00", "12:00");
    // The attendee with an empty address has no domain to compare, so ann alone makes this meeting
    // external.
    external.attendees = {person("me@corp.example", true), person("ann@partner.example"), person("")};
    Meeting &invited = day.add("12:00", "13:00");
    // Someone else's meeting with a colleague: neither hosted nor external.
    invited.attendees = {person("me@corp.example", true), person("lee@corp.example")};

    DayStats stats = day.stats();
    EXPECT_EQ(stats.count, 4);
    EXPECT_EQ(stats.hostingCount, 1);
    EXPECT_EQ(stats.externalCount, 1); // the capitalised own domain is not external

    // Without a domain of one's own there is nothing to compare with, so no meeting counts as
    // external.
    EXPECT_EQ(day.stats(std::nullopt).externalCount, 0);
    EXPECT_EQ(day.stats(u""_s).externalCount, 0);
    // A domain is the last piece after "@".
    EXPECT_EQ(day.stats(u"me@old@PARTNER.example"_s).externalCount, 2);
}

TEST(DayStats, FollowsTheWallClockOnDaylightSavingDays)
{
    // These dates last 23 and 25 hours, so nine hours added to midnight would miss 09:00 by an
    // hour. Both changes happen before 09:00, which leaves the window itself nine hours long.
    for (const QDate date : {QDate(2026, 3, 8), QDate(2026, 11, 1)}) {
        Day day{date, newYork, {}};
        const DayStats stats = day.stats();
        EXPECT_EQ(day.free(), window("09:00", "18:00")) << date.toString().toStdString();
        EXPECT_EQ(stats.freeStart->secsTo(*stats.freeEnd), 9 * 3600);
    }
    // The day is read in the zone passed in: 23:30 UTC on 7 March is the 8th in Seoul.
    const QDateTime lateUTC(QDate(2026, 3, 7), QTime(23, 30), QTimeZone::utc());
    const DayStats stats = DayStats::compute({}, lateUTC, std::nullopt, seoul);
    EXPECT_EQ(stats.freeStart->toTimeZone(seoul).date(), QDate(2026, 3, 8));
}

TEST(DayStats, WritesHours)
{
    // Whole hours are written without a decimal, others with one. That is decided on the minutes,
    // not on the rounded value: 119 minutes round to 2.0 and still keep the ".0", unlike 120.
    const struct {
        qint64 minutes;
        const char *text;
    } cases[] = {{0, "0 h"}, {120, "2 h"}, {90, "1.5 h"}, {50, "0.8 h"}, {119, "2.0 h"}, {61, "1.0 h"}, {600, "10 h"}};
    // A default-constructed QLocale holds the current default. It must be taken before the change
    // so that it can be put back; otherwise later tests in the process would run in German.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // a decimal point whatever the language
    for (const auto &c : cases) {
        DayStats stats;
        stats.totalMinutes = c.minutes;
        EXPECT_EQ(stats.hoursText(), QString::fromLatin1(c.text)) << c.minutes;
    }
    QLocale::setDefault(previous);
}

TEST(ZonedTime, ResolvesSkippedAndRepeatedTimes)
{
    const auto at = [](int y, int m, int d, int h, int min, const QTimeZone &zone) {
        return ZonedTime::at(QDate(y, m, d), QTime(h, min), zone);
    };
    // Spring forward in New York: 02:30 does not exist; the clock shows 03:00 next.
    EXPECT_EQ(at(2026, 3, 8, 2, 30, newYork), QDateTime(QDate(2026, 3, 8), QTime(7, 0), QTimeZone::utc()));
    // Fall back: 01:30 happens twice; the first is in daylight time.
    EXPECT_EQ(at(2026, 11, 1, 1, 30, newYork), QDateTime(QDate(2026, 11, 1), QTime(5, 30), QTimeZone::utc()));
    // After each change 09:00 follows the new offset: UTC-5 gives 14:00 in November, UTC-4 gives
    // 13:00 in March.
    EXPECT_EQ(at(2026, 11, 1, 9, 0, newYork), QDateTime(QDate(2026, 11, 1), QTime(14, 0), QTimeZone::utc()));
    EXPECT_EQ(at(2026, 3, 8, 9, 0, newYork), QDateTime(QDate(2026, 3, 8), QTime(13, 0), QTimeZone::utc()));
    EXPECT_EQ(at(2026, 7, 1, 7, 0, seoul), QDateTime(QDate(2026, 6, 30), QTime(22, 0), QTimeZone::utc()));
    // An invalid date has no time point, so the result is empty.
    EXPECT_FALSE(ZonedTime::at(QDate(), QTime(9, 0), seoul).has_value());
}

TEST(MorningBriefSchedule, IsDueFromTheChosenMinuteOfTheDay)
{
    const QDate date(2026, 3, 2);
    const QDateTime seven = local(date, "07:00", seoul);
    // The second argument is a wall-clock time in minutes after midnight: 420 is 07:00.
    EXPECT_FALSE(MorningBriefSchedule::isDue(seven.addSecs(-1), 420, seoul));
    EXPECT_TRUE(MorningBriefSchedule::isDue(seven, 420, seoul));
    EXPECT_TRUE(MorningBriefSchedule::isDue(local(date, "23:59", seoul), 420, seoul));
    EXPECT_TRUE(MorningBriefSchedule::isDue(date.startOfDay(seoul), 0, seoul));
    // The next day starts over.
    EXPECT_FALSE(MorningBriefSchedule::isDue(date.addDays(1).startOfDay(seoul), 420, seoul));
    // A time no day has is taken as the day's start.
    EXPECT_TRUE(MorningBriefSchedule::isDue(date.startOfDay(seoul), 24 * 60, seoul));
    EXPECT_TRUE(MorningBriefSchedule::isDue(date.startOfDay(seoul), -5, seoul));
}

TEST(MorningBriefSchedule, FollowsNewYorkAcrossBothChanges)
{
    // 8 March 2026: 02:00 EST jumps to 03:00 EDT (07:00 UTC).
    const QDateTime jump(QDate(2026, 3, 8), QTime(7, 0), QTimeZone::utc());
    // 150 minutes stand for 02:30.
    EXPECT_FALSE(MorningBriefSchedule::isDue(jump.addSecs(-1), 150, newYork)); // 02:30 is skipped: due at 03:00
    EXPECT_TRUE(MorningBriefSchedule::isDue(jump, 150, newYork));
    // 07:00 EDT is 11:00 UTC. Counting 420 elapsed minutes from midnight, 05:00 UTC, would give
    // 12:00 UTC, an hour late.
    EXPECT_FALSE(MorningBriefSchedule::isDue(QDateTime(QDate(2026, 3, 8), QTime(10, 59), QTimeZone::utc()), 420, newYork));
    EXPECT_TRUE(MorningBriefSchedule::isDue(QDateTime(QDate(2026, 3, 8), QTime(11, 0), QTimeZone::utc()), 420, newYork));

    // 1 November 2026: 02:00 EDT falls back to 01:00 EST; 01:30 comes first at 05:30 UTC.
    const QDateTime firstHalfPast(QDate(2026, 11, 1), QTime(5, 30), QTimeZone::utc());
    // 90 minutes stand for 01:30, and the first of the two counts.
    EXPECT_FALSE(MorningBriefSchedule::isDue(firstHalfPast.addSecs(-1), 90, newYork));
    EXPECT_TRUE(MorningBriefSchedule::isDue(firstHalfPast, 90, newYork));
    // 07:00 EST is 12:00 UTC. Here 420 elapsed minutes from midnight, 04:00 UTC, would end an hour
    // early, at 11:00.
    EXPECT_FALSE(MorningBriefSchedule::isDue(QDateTime(QDate(2026, 11, 1), QTime(11, 59), QTimeZone::utc()), 420, newYork));
    EXPECT_TRUE(MorningBriefSchedule::isDue(QDateTime(QDate(2026, 11, 1), QTime(12, 0), QTimeZone::utc()), 420, newYork));
}

} // namespace DayStatsTestCases
