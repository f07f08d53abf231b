// The rules of the day strip, the empty-day panel, the free-time length and
// the daily brief card.
#include "Presentation/DayStripContent.h"
#include "Presentation/EmptyAgendaContent.h"
#include "Presentation/EmptyAgendaKind.h"
#include "Presentation/FreeTimeRowContent.h"
#include "Presentation/MorningBriefCardContent.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
// The default locale belongs to the whole process, and a test below switches it to Korean and
// German. SetUp fixes US English for the expected texts, and TearDown sets it again even when an
// ASSERT ends a test early. The locale that was set before the fixture ran is not restored.
class BriefCardInEnglish : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

// A local wall-clock time on a fixed day, whatever the machine's zone.
QDateTime local(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 5, 2), QTime(hour, minute, second));
}

// Builds an email source whose title is derived from the meeting id, so tests can tell meetings
// apart by the id alone. The texts are read as Latin-1; keep them ASCII.
DailyBrief::Source source(const char *meeting, QDateTime time, const char *text)
{
    return {QString::fromLatin1(meeting), QStringLiteral("Meeting ") + QString::fromLatin1(meeting), std::move(time),
            DailyBrief::Source::Kind::email, QString::fromLatin1(text)};
}
} // namespace

TEST(DayStripContent, TwoChipsAtMostAndACountOfTheRest)
{
    struct Case {
        qsizetype events;
        qsizetype shown;
        std::optional<QString> more;
    };
    // The count is what remains after two chips: 5 - 2 = 3 gives "+3". Up to two events there is
    // no value at all, rather than "+0".
    const Case cases[] = {
        {0, 0, std::nullopt},
        {1, 1, std::nullopt},
        {2, 2, std::nullopt},
        {3, 2, QStringLiteral("+1")},
        {5, 2, QStringLiteral("+3")},
    };
    for (const auto &c : cases) {
        const auto chips = DayStripContent::chips(c.events);
        EXPECT_EQ(chips.shown, c.shown) << c.events;
        EXPECT_EQ(chips.more, c.more) << c.events;
    }
}

TEST(DayStripContent, BriefButtonCapsuleAndHelpFollowTheCardAndThePointer)
{
    // An open card keeps its capsule whether or not the pointer is over it.
    EXPECT_DOUBLE_EQ(DayStripContent::briefCapsuleOpacity(true, true), 0.16);
    EXPECT_DOUBLE_EQ(DayStripContent::briefCapsuleOpacity(true, false), 0.16);
    // With the card closed, the pointer alone decides: a fainter capsule under it, and none
    // without it.
    EXPECT_DOUBLE_EQ(DayStripContent::briefCapsuleOpacity(false, true), 0.1);
    EXPECT_DOUBLE_EQ(DayStripContent::briefCapsuleOpacity(false, false), 0);
    EXPECT_EQ(DayStripContent::briefHelp(true), QStringLiteral("Hide briefing"));
    EXPECT_EQ(DayStripContent::briefHelp(false), QStringLiteral("Show briefing"));
}

TEST(FreeTimeRowContent, LengthRoundsToTheNearestMinuteHalvesUp)
{
    struct Case {
        double seconds;
        const char *text;
    };
    // Rounding to whole minutes comes before the split into hours: 7170 s is 119.5 minutes,
    // becomes 120 and reads "2 hr", where splitting first would give 1 hr and 60 min. A part that
    // is zero is left out, as in "1 hr" and "45 min".
    const Case cases[] = {
        {3600, "1 hr"},
        {2700, "45 min"},
        {5400, "1 hr 30 min"},
        {5429, "1 hr 30 min"}, // 90.48 minutes
        {5430, "1 hr 31 min"}, // 90.5 minutes: a half rounds away from zero
        {7170, "2 hr"},        // 119.5 minutes
        {89, "1 min"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FreeTimeRowContent::length(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(EmptyAgendaKind, EqualOnlyWithTheSameCaseAndPayload)
{
    const QDateTime morning(QDate(2024, 5, 2), QTime(9, 0), QTimeZone::utc());
    // QDateTime compares instants, not wall clocks, so 09:00 UTC and 18:00 in Seoul count as the
    // same payload.
    const QDateTime sameInstantElsewhere = morning.toTimeZone(QTimeZone("Asia/Seoul"));
    const QString title = QStringLiteral("No meetings today");
    struct Case {
        EmptyAgendaKind a;
        EmptyAgendaKind b;
        bool equal;
    };
    // Both parts of the payload count: one second more or another title makes two free kinds
    // unequal. The case counts too, since free and finished differ even with the same instant.
    const Case cases[] = {
        {EmptyAgendaKind::free(title, morning), EmptyAgendaKind::free(title, morning), true},
        {EmptyAgendaKind::free(title, morning), EmptyAgendaKind::free(title, sameInstantElsewhere), true},
        {EmptyAgendaKind::free(title, morning), EmptyAgendaKind::free(title, morning.addSecs(1)), false},
        {EmptyAgendaKind::free(title, morning), EmptyAgendaKind::free(QStringLiteral("No meetings"), morning), false},
        {EmptyAgendaKind::free(title, morning), EmptyAgendaKind::finished(morning), false},
        {EmptyAgendaKind::finished(morning), EmptyAgendaKind::finished(morning), true},
        {EmptyAgendaKind::loading(), EmptyAgendaKind::failed(), false},
        {EmptyAgendaKind::loading(), EmptyAgendaKind::loading(), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
}

TEST(EmptyAgendaContent, BodiesByKind)
{
    const QDateTime someDay(QDate(2024, 5, 2), QTime(15, 0), QTimeZone::utc());
    const auto loading = EmptyAgendaContent::body(EmptyAgendaKind::loading());
    // Here scenes is tested for having a list at all; the kinds further down are compared with a
    // certain list. Loading has none and pulses instead, while retry is kept for the failed kind.
    EXPECT_FALSE(loading.scenes);
    EXPECT_TRUE(loading.pulses);
    EXPECT_FALSE(loading.retry);
    EXPECT_EQ(loading.headline, QStringLiteral("Loading your calendar…"));
    EXPECT_EQ(loading.detail, QStringLiteral("Just a moment."));

    const auto failed = EmptyAgendaContent::body(EmptyAgendaKind::failed());
    EXPECT_TRUE(failed.retry);
    EXPECT_FALSE(failed.pulses);
    EXPECT_EQ(failed.symbol, QStringLiteral("calendar.badge.exclamationmark"));

    // The caller's headline exactly, even one that reads like a text key.
    const auto free = EmptyAgendaContent::body(EmptyAgendaKind::free(QStringLiteral("Show briefing"), someDay));
    EXPECT_EQ(free.scenes, EmptyAgendaContent::SceneList::free);
    EXPECT_EQ(free.headline, QStringLiteral("Show briefing"));

    // The day carried by the kind does not alter the words: a day forty days back gets the same
    // headline, "today" included.
    for (const QDateTime &day : {someDay, someDay.addDays(-40)}) {
        const auto finished = EmptyAgendaContent::body(EmptyAgendaKind::finished(day));
        EXPECT_EQ(finished.scenes, EmptyAgendaContent::SceneList::finished);
        EXPECT_EQ(finished.headline, QStringLiteral("You're done for today"));
    }
}

TEST(MorningBriefCardContent, WhatTheCardShowsByItsInputs)
{
    using Body = MorningBriefCardContent::Body;
    using Summary = MorningBriefCardContent::Summary;
    using Layout = MorningBriefCardContent::Layout;
    // While loading, neither rating nor regenerating is offered, even where regenerating is
    // allowed. A brief that already exists stays on show with the spinner beside it; without one
    // the loading line takes the body. A missing summary turns into the retry line when a brief is
    // there, nothing is loading and regenerating is allowed.
    struct Case {
        // The rows fill these flags by position, and four bools in a row compile in any order, so
        // keep the order of this line and of the layout's fields when changing a row.
        bool loading, brief, summary, regen;
        Layout layout;
    };
    // timeMade, rating, spinner, regenerate, body, summary
    const Case cases[] = {
        {true, false, false, true, {false, false, false, false, Body::loadingLine, Summary::none}},
        {true, true, false, true, {true, false, true, false, Body::content, Summary::none}},
        {true, true, true, true, {true, false, true, false, Body::content, Summary::text}},
        {false, false, false, true, {false, false, false, true, Body::nothing, Summary::none}},
        {false, false, false, false, {false, false, false, false, Body::nothing, Summary::none}},
        {false, true, true, true, {true, true, false, true, Body::content, Summary::text}},
        {false, true, true, false, {true, true, false, false, Body::content, Summary::text}},
        {false, true, false, true, {true, true, false, true, Body::content, Summary::retryLine}},
        {false, true, false, false, {true, true, false, false, Body::content, Summary::none}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        // The whole layout is compared at once, so one differing field fails the row; the index,
        // counted from 0, says which row.
        EXPECT_EQ(MorningBriefCardContent::layout(c.loading, c.brief, c.summary, c.regen), c.layout) << "case " << i;
    }
}

TEST_F(BriefCardInEnglish, BriefChipsInOrderWithTheFreeWindowOnlyWhenAllowedAndKnown)
{
    DayStats stats;
    stats.count = 4;
    stats.totalMinutes = 150;
    stats.hostingCount = 2;
    stats.freeStart = local(14, 0);
    stats.freeEnd = local(15, 30);
    // Flattens each chip to "symbol:text", so that one list comparison checks order, symbols and
    // wording together. The tint is lost here and is checked on its own below.
    auto texts = [](const QList<MorningBriefCardContent::Chip> &chips) {
        QStringList list;
        for (const auto &chip : chips)
            list.append(chip.symbol + QLatin1Char(':') + chip.text);
        return list;
    };
    // The clock text is taken from hoursText() itself, so this test fixes the chip's place and
    // symbol, not how 150 minutes are written. The free window mixes both short forms: 14:00 loses
    // its minutes, 15:30 keeps them.
    EXPECT_EQ(texts(MorningBriefCardContent::chips(stats, true)),
              (QStringList{QStringLiteral("calendar:4 meetings"), QStringLiteral("clock:") + stats.hoursText(),
                           QStringLiteral("cup.and.saucer:Free 2 PM–3:30 PM"), QStringLiteral("crown.fill:2")}));
    // The last chip is the hosting one, with or without a free window before it.
    EXPECT_EQ(MorningBriefCardContent::chips(stats, true).last().tint, MorningBriefCardContent::Tint::orange);
    EXPECT_EQ(texts(MorningBriefCardContent::chips(stats, false)),
              (QStringList{QStringLiteral("calendar:4 meetings"), QStringLiteral("clock:") + stats.hoursText(),
                           QStringLiteral("crown.fill:2")}));

    DayStats quiet;
    // The total minutes and the hosting count keep their defaults and give no chip either, so the
    // meeting count is all that is left.
    quiet.count = 1;
    quiet.freeStart = local(9, 0); // no end: no window
    EXPECT_EQ(texts(MorningBriefCardContent::chips(quiet, true)), QStringList{QStringLiteral("calendar:1 meeting")});
}

TEST_F(BriefCardInEnglish, ShortTimesDropZeroMinutesOnlyInTheFreeWindow)
{
    EXPECT_EQ(MorningBriefCardContent::shortTime(local(9, 0)), QStringLiteral("9 AM"));
    EXPECT_EQ(MorningBriefCardContent::shortTime(local(9, 30)), QStringLiteral("9:30 AM"));
    EXPECT_EQ(MorningBriefCardContent::shortTime(local(0, 0)), QStringLiteral("12 AM"));
    // The plain form keeps the zero minutes that shortTime drops, so the two are not
    // interchangeable: 09:00 is "9 AM" in one and "9:00 AM" in the other.
    EXPECT_EQ(MorningBriefCardContent::plainShortTime(local(9, 0)), QStringLiteral("9:00 AM"));

    // The locale is read at each call, so the switch shows in the very next text. The fixture
    // brings English back afterwards.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    EXPECT_EQ(MorningBriefCardContent::shortTime(local(14, 0)), QString::fromUtf8("오후 2시"));
    EXPECT_EQ(MorningBriefCardContent::shortTime(local(14, 30)), QString::fromUtf8("오후 2:30"));
    // A 24-hour clock keeps its minutes: a bare "14" would not read as a time.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(MorningBriefCardContent::shortTime(local(14, 0)), QStringLiteral("14:00"));
}

TEST_F(BriefCardInEnglish, FocusItemsWithoutMeetingOrTime)
{
    // The fields are the text, the meeting and the time, in this order. With the last two absent,
    // a bullet takes the place of the time, the item does not open, and there is no help text
    // promising that it would.
    const DailyBrief::Focus bare{QStringLiteral("Drink water"), std::nullopt, std::nullopt};
    EXPECT_EQ(MorningBriefCardContent::focusTime(bare), QStringLiteral("•"));
    EXPECT_FALSE(MorningBriefCardContent::focusOpens(bare));
    EXPECT_TRUE(MorningBriefCardContent::focusHelp(bare).isEmpty());

    const DailyBrief::Focus tied{QStringLiteral("Bring slides"), QStringLiteral("m1"), local(10, 0)};
    EXPECT_EQ(MorningBriefCardContent::focusTime(tied), QStringLiteral("10:00 AM"));
    EXPECT_TRUE(MorningBriefCardContent::focusOpens(tied));
    EXPECT_EQ(MorningBriefCardContent::focusHelp(tied), QStringLiteral("Open this meeting's prep note"));
}

TEST(MorningBriefCardContent, SourcesGroupByMeetingOrderedByFirstTime)
{
    // The sources of "late" and "early" are mixed on purpose, and "late" comes first, so neither
    // plain input order nor grouping of neighbours alone would give the expected result.
    const std::vector<DailyBrief::Source> sources = {
        source("late", local(15, 0), "a"),  source("early", local(9, 0), "b"), source("late", local(15, 0), "c"),
        source("early", local(9, 0), "d"),  source("late", local(15, 0), "e"),
        // Two meetings at the same time keep the order they first appear in.
        source("tieB", local(12, 0), "f"), source("tieA", local(12, 0), "g"),
    };
    // Sources gather by meeting id and keep their input order inside the group, so "late" holds a,
    // c, e. The groups then follow their times: 9:00, 12:00, 12:00, 15:00. The two at 12:00 must
    // not be reordered, or tieA could come before tieB.
    const auto groups = MorningBriefCardContent::sourceGroups(sources);
    QStringList shape;
    for (const auto &group : groups) {
        // front() needs at least one source in every group; an empty group would be undefined
        // behaviour here, not a failed comparison.
        QString line = group.front().meetingID + QLatin1Char(':');
        for (const auto &s : group)
            line += s.text;
        shape.append(line);
    }
    EXPECT_EQ(shape, (QStringList{QStringLiteral("early:bd"), QStringLiteral("tieB:f"), QStringLiteral("tieA:g"),
                                  QStringLiteral("late:ace")}));
    // No sources must give no groups, not one empty group.
    EXPECT_TRUE(MorningBriefCardContent::sourceGroups({}).empty());
}

TEST(MorningBriefCardContent, RatingIdentityIsTheDayAndTheExactGenerationSeconds)
{
    struct Case {
        qint64 msecs;
        const char *identity;
    };
    // The fraction keeps apart two briefs made within the same second: 500 ms gives ".5" and 123
    // ms gives ".123". It is written without padding, so ".500" would be another identity for the
    // same moment.
    const Case cases[] = {
        {1714636800000, "2024-05-02|1714636800.0"}, // a whole second keeps a zero fraction
        {1714636800500, "2024-05-02|1714636800.5"},
        {1714636800123, "2024-05-02|1714636800.123"},
    };
    for (const auto &c : cases) {
        DailyBrief brief;
        // The day is set by hand and goes into the identity as it stands, in front of the bar.
        brief.day = QStringLiteral("2024-05-02");
        brief.generatedAt = QDateTime::fromMSecsSinceEpoch(c.msecs, QTimeZone::utc());
        EXPECT_EQ(MorningBriefCardContent::ratingIdentity(brief), QString::fromLatin1(c.identity));
    }
}

TEST(MorningBriefCardContent, RatingContextHasItsSevenFields)
{
    DailyBrief brief;
    brief.day = QStringLiteral("2024-05-02");
    brief.generatedAt = QDateTime(QDate(2024, 5, 2), QTime(7, 0), QTimeZone::utc());
    brief.stats.count = 3;
    // Two bare items, since just their number reaches the context.
    brief.focus = {{QStringLiteral("a"), std::nullopt, std::nullopt}, {QStringLiteral("b"), std::nullopt, std::nullopt}};

    // No summary, no sources, made 90 seconds ago.
    const auto context = MorningBriefCardContent::ratingContext(brief, brief.generatedAt.addSecs(90),
                                                                QStringLiteral("kavri-mini4"));
    EXPECT_EQ(context.feature, QStringLiteral("brief"));
    // A context made for a brief carries no event id.
    EXPECT_FALSE(context.ratingEventID);
    // Counts and flags travel as text, and missing sources are written as "0" rather than left
    // out. The age is cut to whole minutes: 90 s gives "1", and the 59 s further down give "0".
    const QMap<QString, QString> expected = {
        {QStringLiteral("day"), QStringLiteral("2024-05-02")}, {QStringLiteral("model"), QStringLiteral("kavri-mini4")},
        {QStringLiteral("meetings"), QStringLiteral("3")},     {QStringLiteral("focus"), QStringLiteral("2")},
        {QStringLiteral("sources"), QStringLiteral("0")},      {QStringLiteral("summary"), QStringLiteral("false")},
        {QStringLiteral("age_min"), QStringLiteral("1")},
    };
    // Compares the whole map, so a field added to the context fails here until it is listed above.
    EXPECT_EQ(context.fields, expected);

    // The same brief is changed in place, so the summary and the sources are the parts that differ
    // from the first context; the age and the model name come from the arguments.
    brief.summary = QStringLiteral("Busy day.");
    brief.sources = std::vector<DailyBrief::Source>{source("m", local(9, 0), "x")};
    const auto later = MorningBriefCardContent::ratingContext(brief, brief.generatedAt.addSecs(59), QStringLiteral("m"));
    EXPECT_EQ(later.fields.value(QStringLiteral("summary")), QStringLiteral("true"));
    EXPECT_EQ(later.fields.value(QStringLiteral("sources")), QStringLiteral("1"));
    EXPECT_EQ(later.fields.value(QStringLiteral("age_min")), QStringLiteral("0"));
}
