// The popup agenda's list decisions: today's split and hero, the free rows,
// the empty panel, the brief's meetings and card, and opening a meeting.
#include "Presentation/AgendaLists.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Seoul has no daylight saving time, so a day here is exactly 86400 seconds and the sums below
// hold.
const QTimeZone zone("Asia/Seoul");

// A time in March 2026, on the 2nd unless told otherwise: at(10) is 10:00 that day and at(0, 30,
// 0, 3) is half past midnight on the next.
QDateTime at(int hour, int minute = 0, int second = 0, int day = 2)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), zone);
}

// Lasts half an hour by default, so meeting("a", at(8)) is over at 8:30. The title repeats the id,
// as the tests compare ids only.
Meeting meeting(const char *id, const QDateTime &start, qint64 seconds = 1800)
{
    Meeting m;
    m.id = QString::fromLatin1(id);
    m.title = m.id;
    m.start = start;
    m.end = start.addSecs(seconds);
    return m;
}

Meeting declined(Meeting m)
{
    m.selfResponse = QStringLiteral("declined");
    return m;
}

// Runs from midnight to midnight on the 2nd, so it spans every "now" used here. Only isAllDay
// keeps it from looking like a live meeting.
Meeting allDay(const char *id)
{
    Meeting m = meeting(id, at(0), 86400);
    m.isAllDay = true;
    return m;
}

QStringList ids(const std::vector<Meeting> &meetings)
{
    QStringList out;
    for (const Meeting &m : meetings)
        out << m.id;
    return out;
}

// Writes a gap as "free", so one string list checks the order of gaps and meetings together.
// isFree() is tested first because only the other items have their meeting value read.
QStringList ids(const std::vector<AgendaItem> &items)
{
    QStringList out;
    for (const AgendaItem &item : items)
        out << (item.isFree() ? QStringLiteral("free") : item.meetingValue()->id);
    return out;
}

} // namespace

TEST(AgendaLists, TodaySplitsAndPicksTheHero)
{
    const QDateTime now = at(10, 0);
    // afterMidnight is passed apart from today's meetings: it can supply the hero, but its
    // meetings are not expected in upcoming or earlier.
    struct Case {
        const char *name;
        std::vector<Meeting> meetings;
        std::vector<Meeting> afterMidnight;
        std::optional<QString> hero;
        bool heroLive;
        QStringList upcoming;
        QStringList earlier;
    };
    // The first two cases differ both in how long the live meeting has run (10 and 5 minutes) and
    // in how soon the next one starts (5 and 20 minutes), so they show the choice without fixing
    // an exact limit. In the last case the meeting runs from 9:30 to 10:00, which equals now and
    // so counts as over.
    const std::vector<Case> cases = {
        {"live 10 min ago and next in 5: the next one is the hero, the live one is listed",
         {meeting("live", now.addSecs(-600), 3600), meeting("next", now.addSecs(300))},
         {},
         QStringLiteral("next"),
         false,
         {"live"},
         {}},
        {"live and next in 20 min: the live one stays the hero",
         {meeting("live", now.addSecs(-300), 3600), meeting("next", now.addSecs(1200))},
         {},
         QStringLiteral("live"),
         true,
         {"next"},
         {}},
        {"a declined meeting is never the hero but is listed",
         {declined(meeting("no", now.addSecs(120))), meeting("yes", now.addSecs(3600))},
         {},
         QStringLiteral("yes"),
         false,
         {"no"},
         {}},
        {"all over and one at 00:30 tomorrow: that one is the hero",
         {meeting("a", at(8)), meeting("b", at(9))},
         {meeting("early", at(0, 30, 0, 3))},
         QStringLiteral("early"),
         false,
         {},
         {"a", "b"}},
        {"all over and nothing tomorrow: no hero",
         {meeting("a", at(8)), meeting("b", at(9))},
         {},
         std::nullopt,
         false,
         {},
         {"a", "b"}},
        {"a meeting ending exactly now is earlier",
         {meeting("ends", now.addSecs(-1800)), allDay("holiday")},
         {},
         std::nullopt,
         false,
         {},
         {"ends"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AgendaLists::Today lists = AgendaLists::today(c.meetings, c.afterMidnight, now);
        // The hero may be absent, so it is reduced to an optional id; that way "no hero" compares
        // like any other result.
        EXPECT_EQ(lists.hero ? std::make_optional(lists.hero->id) : std::nullopt, c.hero);
        EXPECT_EQ(lists.heroIsLive, c.heroLive);
        EXPECT_EQ(ids(lists.upcoming), c.upcoming);
        EXPECT_EQ(ids(lists.earlier), c.earlier);
    }
}

TEST(AgendaLists, AllDayEventsAreKeptApartFromTheTimedOnes)
{
    const AgendaLists::Today lists =
        AgendaLists::today({allDay("holiday"), meeting("a", at(11)), allDay("trip")}, {}, at(10));
    // All-day events keep their given order although a timed meeting stood between them.
    EXPECT_EQ(ids(lists.allDay), (QStringList{"holiday", "trip"}));
    EXPECT_EQ(ids(lists.timed), QStringList{"a"});
}

TEST(AgendaLists, FreeRowsOfAnHourOrMoreAfterTheHero)
{
    const QDateTime now = at(10, 0);
    struct Case {
        qint64 gap;
        QStringList rows;
    };
    // The limit is inclusive. The hero runs from 10:01 to 10:31, so "later" starts at 11:31 for a
    // gap of 3600 seconds and gets a free row; at 11:30:59 the gap is 3599 and it gets none.
    for (const Case &c : {Case{3600, {"free", "later"}}, Case{3599, {"later"}}}) {
        SCOPED_TRACE(c.gap);
        const Meeting hero = meeting("hero", now.addSecs(60));
        const std::vector<Meeting> meetings{hero, meeting("later", hero.end.addSecs(c.gap))};
        const AgendaLists::Today lists = AgendaLists::today(meetings, {}, now);
        ASSERT_TRUE(lists.hero);
        // Free time is counted from the hero's end and not from now, because the hero is not in
        // the upcoming list and its half hour would otherwise look free.
        EXPECT_EQ(AgendaLists::upcomingFreeAfter(lists, now), hero.end);
        EXPECT_EQ(ids(AgendaLists::rows(lists.upcoming,
                                        AgendaLists::Gaps::from(AgendaLists::upcomingFreeAfter(lists, now)))),
                  c.rows);
    }
}

TEST(AgendaLists, EarlierRowsAndAnotherDayHaveNoLeadingOrAnyGaps)
{
    // The meetings end at 9:30, 13:30 and 17:30, leaving three and a half hours between each pair,
    // well over the limit. Any missing free row is therefore due to the Gaps argument.
    const std::vector<Meeting> day{meeting("a", at(9)), meeting("b", at(13)), meeting("c", at(17))};
    EXPECT_EQ(ids(AgendaLists::rows(day, AgendaLists::Gaps::none())), (QStringList{"a", "b", "c"}));
    // Another day: gaps between meetings, none before the first.
    EXPECT_EQ(ids(AgendaLists::rows(day, AgendaLists::Gaps::from(std::nullopt))),
              (QStringList{"a", "free", "b", "free", "c"}));
}

TEST(AgendaLists, TodaysEmptyPanelInItsOrder)
{
    const QDateTime now = at(10);
    const AgendaLists::Today none = AgendaLists::today({}, {}, now);
    const AgendaLists::Today over = AgendaLists::today({meeting("a", at(8))}, {}, now);
    using Case = EmptyAgendaKind::Case;
    struct Row {
        const char *name;
        // Points at the locals above, which outlive the loop.
        const AgendaLists::Today *lists;
        bool refreshing;
        bool failed;
        Case kind;
    };
    // The order of the checks matters. With no meetings known, a running refresh gives loading
    // even if failed is set too; with meetings known, the refresh is ignored. Failure then comes
    // before finished, and free is what remains.
    for (const Row &r : {Row{"first refresh", &none, true, false, Case::loading},
                         Row{"failed wins over finished", &over, false, true, Case::failed},
                         Row{"refreshing with meetings known is not loading", &over, true, false, Case::finished},
                         Row{"failed without meetings", &none, true, true, Case::loading},
                         Row{"nothing today", &none, false, false, Case::free}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(AgendaLists::todayEmptyKind(*r.lists, r.refreshing, r.failed, at(0)).kind, r.kind);
    }
    EXPECT_EQ(AgendaLists::todayEmptyKind(none, false, false, at(0)).title, QStringLiteral("No meetings today"));
}

TEST(AgendaLists, AnotherDaysEmptyPanel)
{
    using Case = EmptyAgendaKind::Case;
    // Both flags are set here, so loading must be tested before failed.
    EXPECT_EQ(AgendaLists::otherDayEmptyKind(true, true, "x", at(0)).kind, Case::loading);
    EXPECT_EQ(AgendaLists::otherDayEmptyKind(false, true, "x", at(0)).kind, Case::failed);
    // For a free day the caller's text becomes the title, since the wording depends on which day
    // is shown.
    const EmptyAgendaKind free = AgendaLists::otherDayEmptyKind(false, false, "No meetings tomorrow", at(0));
    EXPECT_EQ(free.kind, Case::free);
    EXPECT_EQ(free.title, QStringLiteral("No meetings tomorrow"));
}

TEST(AgendaLists, TheBriefSpeaksOfTheDaysOwnAcceptedTimedMeetings)
{
    // A meeting belongs to the day it starts on. "b" starts at 23:59 on the 2nd and stays in
    // although it ends at 0:29 on the 3rd, while "tomorrow" starts at 0:30 on the 3rd and is left
    // out.
    const std::vector<Meeting> list{meeting("a", at(9)), declined(meeting("no", at(10))), allDay("holiday"),
                                    meeting("tomorrow", at(0, 30, 0, 3)), meeting("b", at(23, 59))};
    EXPECT_EQ(ids(AgendaLists::briefMeetings(list, at(0), zone)), (QStringList{"a", "b"}));
    // Only all-day and declined: nothing to regenerate from.
    const std::vector<Meeting> none = AgendaLists::briefMeetings({allDay("x"), declined(meeting("n", at(9)))}, at(0), zone);
    EXPECT_TRUE(none.empty());
    // Both conditions are needed: at least one meeting to write about, and the flag.
    EXPECT_FALSE(AgendaLists::offersRegenerate(none, true));
    EXPECT_FALSE(AgendaLists::offersRegenerate({meeting("a", at(9))}, false));
    EXPECT_TRUE(AgendaLists::offersRegenerate({meeting("a", at(9))}, true));
}

TEST(AgendaLists, BriefCardShowsOnlyForAnOpenDayWithABriefOrOneBeingMade)
{
    const QString key = QStringLiteral("2026-03-02");
    // The first set must hold the day's key, or the card stays hidden even with a brief present
    // and one being made. Once the key is there, either the flag or the key in the last set is
    // enough.
    EXPECT_FALSE(AgendaLists::showsBriefCard(key, {}, true, {key}));
    EXPECT_FALSE(AgendaLists::showsBriefCard(key, {key}, false, {}));
    EXPECT_TRUE(AgendaLists::showsBriefCard(key, {key}, true, {}));
    EXPECT_TRUE(AgendaLists::showsBriefCard(key, {key}, false, {key}));
    // Only the sign of the day offset counts: zero is today, negative a recap, positive a look
    // ahead.
    EXPECT_EQ(AgendaLists::briefCardTitle(0), QStringLiteral("Your day"));
    EXPECT_EQ(AgendaLists::briefCardTitle(-3), QStringLiteral("Day recap"));
    EXPECT_EQ(AgendaLists::briefCardTitle(1), QStringLiteral("Day ahead"));
}

TEST(AgendaLists, OpeningAMeetingFollowsOneRuleForEveryCaller)
{
    using From = AgendaLists::OpenedFrom;
    const Meeting past = meeting("past", at(9));
    const Meeting soon = meeting("soon", at(13));
    // On 5 March, three days after the 2nd, to agree with the dayOffset of 3 set below.
    Meeting other = meeting("other", at(9, 0, 0, 5));
    AgendaSnapshot agenda;
    // At noon "past" has been over since 9:30, while "soon" and "failed" are still to come.
    agenda.now = at(12);
    agenda.hasKavriKey = true;
    agenda.today = {past, soon, meeting("failed", at(14))};
    agenda.otherDay = {other};
    agenda.dayOffset = 3;
    // Only this meeting gets a details entry. The others have none, and opening them from a brief
    // must still be able to start a note.
    agenda.details["failed"].prep = PrepState::failed("No network");

    // A brief opens only a meeting the agenda holds, and starts its note.
    EXPECT_FALSE(AgendaLists::opening("nobody", From::brief, agenda).expand);
    const auto pastOpening = AgendaLists::opening("past", From::brief, agenda);
    EXPECT_TRUE(pastOpening.expand);
    EXPECT_TRUE(pastOpening.showEarlier);
    EXPECT_TRUE(pastOpening.generate);
    EXPECT_FALSE(AgendaLists::opening("soon", From::brief, agenda).showEarlier);
    // A failed note is only unfolded, never retried from here.
    EXPECT_FALSE(AgendaLists::opening("failed", From::brief, agenda).generate);
    // Today's list comes first; then the displayed day's.
    Meeting sameID = other;
    // Two meetings now share the id "soon", one at 13:00 on the 2nd and one at 9:00 on the 5th, so
    // comparing the start shows which list was searched first.
    sameID.id = QStringLiteral("soon");
    AgendaSnapshot twice = agenda;
    twice.otherDay = {sameID};
    EXPECT_EQ(AgendaLists::opening("soon", From::brief, twice).meeting->start, soon.start);
    EXPECT_EQ(AgendaLists::opening("other", From::brief, agenda).meeting->id, QStringLiteral("other"));
    AgendaSnapshot noAI = agenda;
    // Without the key a note cannot be made, so the same opening that would start one no longer
    // does.
    noAI.hasKavriKey = false;
    EXPECT_FALSE(AgendaLists::opening("soon", From::brief, noAI).generate);

    // An alert's request unfolds even a meeting not loaded yet, opens
    // "Earlier" for one that is over, and never starts a note.
    const auto requested = AgendaLists::opening("nobody", From::noteRequest, agenda);
    EXPECT_TRUE(requested.expand);
    // The id is in neither list, so there is no end time that could put the meeting under
    // "Earlier".
    EXPECT_FALSE(requested.showEarlier);
    EXPECT_TRUE(AgendaLists::opening("past", From::noteRequest, agenda).showEarlier);
    EXPECT_FALSE(AgendaLists::opening("past", From::noteRequest, agenda).generate);

    // A search hit judges "Earlier" by its own time, on today only.
    AgendaSnapshot today = agenda;
    today.dayOffset = 0;
    // "gone" is in no list either, so the time passed last decides: 8:00 is before noon and opens
    // "Earlier", 13:00 is not. With dayOffset 3 the same 8:00 hit leaves it closed but is still
    // unfolded.
    EXPECT_TRUE(AgendaLists::opening("gone", From::searchHit, today, at(8)).showEarlier);
    EXPECT_FALSE(AgendaLists::opening("gone", From::searchHit, today, at(13)).showEarlier);
    EXPECT_FALSE(AgendaLists::opening("gone", From::searchHit, agenda, at(8)).showEarlier);
    EXPECT_TRUE(AgendaLists::opening("gone", From::searchHit, agenda, at(8)).expand);
}
