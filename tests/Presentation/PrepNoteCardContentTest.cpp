/*
 * Checks the decisions behind the meeting note card, its list of people and its list of sources as
 * plain functions, with no widget created. Small builders supply a note, a meeting and a source
 * placed around one fixed time, and the tests change single fields of them before calling the
 * function under test. Most tests walk a table of inputs and expected results, chosen at the edges
 * where an answer flips. Time, time zone, locale and settings are passed in, so results don't hang
 * on the machine that runs the tests.
 */
#include "Presentation/PeopleBriefListContent.h"
#include "Presentation/PrepNoteCardContent.h"
#include "Presentation/SourcesListContent.h"
#include "Support/AppSettings.h"
#include "Support/Log.h"
#include "testkit/TempDir.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace PrepNoteCardContentTestCases {

using namespace QuorvantaTest;
using Kind = PrepNoteCardContent::Kind;

namespace {
// The moment the fixtures count from. It is also handed to ratingContext as the current time,
// which keeps note ages exact.
const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());

PrepNote note()
{
    PrepNote n;
    n.meetingID = QStringLiteral("cal|evt");
    n.version = QStringLiteral("v7#p14");
    n.text = QStringLiteral("Agenda: the launch.");
    // 600 seconds before now, which the rating context below reports as an age of 10 minutes.
    n.generatedAt = now.addSecs(-600);
    n.emailCount = 3;
    n.slackCount = 2;
    return n;
}

Meeting meeting()
{
    Meeting m;
    m.id = QStringLiteral("cal|evt");
    m.title = QStringLiteral("Launch review");
    m.start = now.addSecs(-1800);
    // The meeting began half an hour ago and ends in half an hour. It counts as not past, because
    // the end decides and not the start.
    m.end = now.addSecs(1800);
    return m;
}

PrepSource source(PrepSource::Kind kind, const char *url)
{
    PrepSource s;
    s.id = QStringLiteral("x");
    s.kind = kind;
    s.title = QStringLiteral("Pricing thread");
    // A null url leaves the source without a link; the source tests use this for rows that can't
    // be opened.
    if (url)
        s.url = QUrl(QString::fromUtf8(url));
    return s;
}
} // namespace

TEST(PrepNoteCardContent, ContentFollowsTheStateAndTheAIOnlyWithoutOne)
{
    // The AI flag matters just where there is no state. With a state, both values of the flag give
    // the same kind, and the header buttons come with a ready note alone.
    const struct {
        bool ai;
        std::optional<PrepState> state;
        Kind kind;
        bool headerButtons;
    } cases[] = {
        {false, std::nullopt, Kind::notConfigured, false},
        {true, std::nullopt, Kind::noNote, false},
        // A note made earlier is shown even when the AI is no longer set up.
        {false, PrepState::ready(note()), Kind::ready, true},
        {true, PrepState::ready(note()), Kind::ready, true},
        {false, PrepState::failed(QStringLiteral("No network")), Kind::failed, false},
        {true, PrepState::failed(QStringLiteral("No network")), Kind::failed, false},
        {false, PrepState::loading(), Kind::loading, false},
        {true, PrepState::loading(), Kind::loading, false},
    };
    int row = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(PrepNoteCardContent::choose(c.ai, c.state), c.kind) << row;
        EXPECT_EQ(PrepNoteCardContent::showsHeaderButtons(c.state), c.headerButtons) << row;
        // Any state will do, a failed or loading one included; it need not be a ready note.
        EXPECT_EQ(PrepNoteCardContent::ensuresBriefs(c.state), c.state.has_value()) << row;
        ++row;
    }
}

// Both flags must be true and the state absent. A failed note therefore isn't generated again
// merely by expanding the card.
TEST(PrepNoteCardContent, ExpandingGeneratesOnlyWithoutStateAndWithTheAI)
{
    EXPECT_TRUE(PrepNoteCardContent::generatesOnExpand(true, true, std::nullopt));
    EXPECT_FALSE(PrepNoteCardContent::generatesOnExpand(true, false, std::nullopt));
    EXPECT_FALSE(PrepNoteCardContent::generatesOnExpand(false, true, std::nullopt));
    for (const PrepState &state : {PrepState::loading(), PrepState::failed(QStringLiteral("x")), PrepState::ready(note())})
        EXPECT_FALSE(PrepNoteCardContent::generatesOnExpand(true, true, state));
}

TEST(PrepNoteCardContent, RatingContextHasThirteenFields)
{
    TempDir dir;
    // Settings in a temporary folder, so the test neither reads nor changes those of the user
    // running it.
    UserDefaults settings(dir.filePath(QStringLiteral("settings.conf")));
    settings.set(AppSettings::Key::kavriModel, QStringLiteral("kavri-large2"));
    PrepNote n = note();
    n.sources = {source(PrepSource::Kind::email, "https://mail.example.com/1")};
    n.warnings = {QStringLiteral("Gmail access wasn't granted.")};
    n.sinceLast = PrepNote::SinceLast{now.addDays(-7), QStringLiteral("Shipped v2.")};

    const FeedbackContext context =
        PrepNoteCardContent::ratingContext(n, meeting(), true, PrepNoteCardContent::RatedFrom::preview, now, settings);
    EXPECT_EQ(context.feature, QStringLiteral("prep"));
    EXPECT_EQ(context.ratingEventID, std::nullopt);
    // The counts come from different places: emails and slack are the note's own totals, 3 and 2,
    // while sources and warnings are the lengths of its lists, 1 each. The list of people was left
    // empty, hence "0".
    const QMap<QString, QString> expected = {
        {"meeting", Log::ref(QStringLiteral("cal|evt"))},
        {"prompt.version", "v7#p14"},
        {"model", "kavri-large2"},
        {"emails", "3"},
        {"slack", "2"},
        {"sources", "1"},
        {"people", "0"},
        {"since_last", "true"},
        {"warnings", "1"},
        {"edited", "true"},
        {"age_min", "10"},
        {"meeting.past", "false"},
        {"from", "preview"},
    };
    EXPECT_EQ(context.fields, expected);
}

TEST(PrepNoteCardContent, RatingContextAgeAndPastAtTheirEdges)
{
    TempDir dir;
    UserDefaults settings(dir.filePath(QStringLiteral("settings.conf")));
    // Minutes are cut towards zero, not rounded down: −30 seconds gives 0 and −90 gives −1, where
    // rounding down would give −1 and −2. A meeting is past once its end lies strictly before now,
    // so an end 0 seconds away is still "false".
    const struct {
        qint64 ageSeconds;
        qint64 endFromNow;
        const char *age;
        const char *past;
    } cases[] = {
        {59, 60, "0", "false"},
        {61, 60, "1", "false"},
        {3599, 0, "59", "false"}, // the meeting ends right now: not past yet
        {120, -1, "2", "true"},
        {-30, 60, "0", "false"}, // a note from the future
        {-90, 60, "-1", "false"},
    };
    for (const auto &c : cases) {
        PrepNote n = note();
        n.generatedAt = now.addSecs(-c.ageSeconds);
        n.people = std::vector<AttendeeBrief>(2);
        Meeting m = meeting();
        m.end = now.addSecs(c.endFromNow);
        const auto fields =
            PrepNoteCardContent::ratingContext(n, m, false, PrepNoteCardContent::RatedFrom::note, now, settings).fields;
        EXPECT_EQ(fields.value("age_min"), QString::fromUtf8(c.age)) << c.ageSeconds;
        EXPECT_EQ(fields.value("meeting.past"), QString::fromUtf8(c.past)) << c.endFromNow;
        EXPECT_EQ(fields.value("people"), QStringLiteral("2"));
        EXPECT_EQ(fields.value("from"), QStringLiteral("note"));
        EXPECT_EQ(fields.value("since_last"), QStringLiteral("false"));
        // No model was stored in these settings, so the field must match whatever the settings
        // accessor falls back to.
        EXPECT_EQ(fields.value("model"), AppSettings::kavriModel(settings));
        // The number of fields stays at 13 without a last meeting, sources or warnings: absent
        // things are written as "false" or "0", not left out.
        EXPECT_EQ(fields.size(), 13);
    }
}

// The time is part of the identity, so a note for the same meeting made at another moment has
// another one. Whole seconds keep a ".0", and 250 ms are written as ".25" with no trailing zero.
TEST(PrepNoteCardContent, RatingIdentityWritesTheTimeAsADouble)
{
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(1714636800, QTimeZone::utc());
    EXPECT_EQ(PrepNoteCardContent::ratingIdentity(QStringLiteral("c|e"), whole), QStringLiteral("c|e|1714636800.0"));
    EXPECT_EQ(PrepNoteCardContent::ratingIdentity(QStringLiteral("c|e"), whole.addMSecs(250)),
              QStringLiteral("c|e|1714636800.25"));
}

TEST(PrepNoteCardContent, TextsOfAnEditedNote)
{
    NoteEdit edit;
    edit.text = QStringLiteral("Agenda: the launch. Ask about pricing.");
    edit.editedAt = QDateTime(QDate(2026, 3, 2), QTime(15, 41), QTimeZone::utc());
    EXPECT_EQ(PrepNoteCardContent::sharedText(QStringLiteral("Agenda: the launch."), edit), edit.text);
    EXPECT_EQ(PrepNoteCardContent::sharedText(QStringLiteral("Agenda: the launch."), std::nullopt),
              QStringLiteral("Agenda: the launch."));
    EXPECT_EQ(PrepNoteCardContent::regenerateHelp(true), QStringLiteral("Regenerate (your edits are kept)"));
    EXPECT_EQ(PrepNoteCardContent::regenerateHelp(false), QStringLiteral("Regenerate"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString marker = PrepNoteCardContent::editedMarker(edit.editedAt, QTimeZone::utc(), english);
    // The expected time is built with the same locale call, because the space before AM or PM can
    // differ between versions of Qt's locale data.
    EXPECT_EQ(marker, QStringLiteral("  \u00B7  Edited ") + english.toString(QTime(15, 41), QLocale::ShortFormat));
    // Guards against both sides being wrong alike: 15:41 must really appear as 3:41 on a 12-hour
    // clock.
    EXPECT_TRUE(marker.contains(QStringLiteral("3:41"))) << marker.toStdString();
    // The flag drops the first phase, 0.35; both lists end at 0.8.
    EXPECT_EQ(PrepNoteCardContent::loadingPhases(true), QList<qreal>({0.8}));
    EXPECT_EQ(PrepNoteCardContent::loadingPhases(false), QList<qreal>({0.35, 0.8}));
}

// All three pieces need 100 + 10 + 60 + 10 + 50 = 230, so 229 moves the last one down. The first
// two need 100 + 10 + 60 = 170, so at 169 the second goes down as well and shares a line with the
// third, 60 + 10 + 50 = 120. The separator at a break takes no width, or 170 would not be enough
// for two.
TEST(PrepNoteCardContent, FooterLinesBreakOnlyBetweenPiecesAndDropTheSeparatorThere)
{
    // Pieces 100, 60 and 50 wide, separators 10 wide.
    const QList<qreal> widths{100, 60, 50};
    const QList<qreal> gaps{10, 10, 10};
    const struct {
        qreal width;
        QList<QList<int>> lines;
    } cases[] = {
        {300, {{0, 1, 2}}}, // all on one line
        {230, {{0, 1, 2}}}, // exactly
        {229, {{0, 1}, {2}}}, // the last piece moves down, its separator left out
        {170, {{0, 1}, {2}}},
        {169, {{0}, {1, 2}}},
        {60, {{0}, {1}, {2}}}, // a piece wider than the line has one of its own
        {0, {{0}, {1}, {2}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrepNoteCardContent::separatedLines(widths, gaps, c.width), c.lines) << c.width;
    // No pieces give no lines, not one empty line.
    EXPECT_TRUE(PrepNoteCardContent::separatedLines({}, {}, 100).isEmpty());
}

TEST(PrepNoteCardContent, FooterPiecesAreTheSummaryBetweenItsSeparators)
{
    EXPECT_EQ(PrepNoteCardContent::footerPieces(QStringLiteral("From 3 emails \u00B7 2 Slack messages \u00B7 10:00 AM")),
              (QStringList{"From 3 emails", "2 Slack messages", "10:00 AM"}));
    // The comma inside the date is no separator, so "Mar 2, 10:00 AM" stays in one piece and can't
    // be broken across lines.
    EXPECT_EQ(PrepNoteCardContent::footerPieces(QStringLiteral("From the invite only \u00B7 Mar 2, 10:00 AM")),
              (QStringList{"From the invite only", "Mar 2, 10:00 AM"}));
    EXPECT_EQ(PrepNoteCardContent::footerPieces(QStringLiteral("No separator here")), QStringList{"No separator here"});
}

// Up to two people are shown in full and the header does nothing. From three on, the folded list
// shows two rows and a glimpse, and the header folds and unfolds it.
TEST(PeopleBriefListContent, FoldingByCount)
{
    const struct {
        int count;
        bool expanded;
        int rows;
        bool glimpse;
        bool headerOpen;
        bool toggles;
    } cases[] = {
        {1, false, 1, false, true, false},
        {2, false, 2, false, true, false},
        {3, false, 2, true, false, true},
        {3, true, 3, false, true, true},
        {12, false, 2, true, false, true},
        {12, true, 12, false, true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PeopleBriefListContent::visibleRows(c.count, c.expanded), c.rows) << c.count;
        EXPECT_EQ(PeopleBriefListContent::showsGlimpse(c.count, c.expanded), c.glimpse) << c.count;
        EXPECT_EQ(PeopleBriefListContent::headerExpanded(c.count, c.expanded), c.headerOpen) << c.count;
        EXPECT_EQ(PeopleBriefListContent::headerToggles(c.count), c.toggles) << c.count;
    }
    EXPECT_EQ(PeopleBriefListContent::glimpseHelp(12), QStringLiteral("Show all 12 people"));
}

TEST(PeopleBriefListContent, RowsWithMoreToShowAndTheirLines)
{
    AttendeeBrief brief;
    brief.email = QStringLiteral("mina@example.com");
    brief.name = QStringLiteral("Mina Park");
    const struct {
        std::optional<QString> summary;
        std::optional<QString> company;
        bool more;
    } cases[] = {
        {QString(70, QLatin1Char('a')), std::nullopt, false},
        {QString(71, QLatin1Char('a')), std::nullopt, true},
        // Characters are what the user sees: 70 accented letters made of two code points each.
        {QString(70, QLatin1Char('e')).replace(QLatin1Char('e'), QStringLiteral("e\u0301")), std::nullopt, false},
        {std::nullopt, QStringLiteral("Makes chips."), true},
        {std::nullopt, std::nullopt, false},
    };
    // One brief serves all the rows, so both fields are assigned each time, also when empty. The
    // accented row holds 140 code points but 70 visible characters and stays within the limit that
    // 71 plain letters pass.
    for (const auto &c : cases) {
        brief.summary = c.summary;
        brief.companyAbout = c.company;
        EXPECT_EQ(PeopleBriefListContent::hasMoreToShow(brief), c.more) << c.summary.value_or("-").size();
    }
    // The hint appears for a row that has more to show and isn't open yet; in the other cases it
    // is empty.
    EXPECT_EQ(PeopleBriefListContent::rowHelp(true, false), QStringLiteral("Click for more"));
    EXPECT_EQ(PeopleBriefListContent::rowHelp(true, true), QString());
    EXPECT_EQ(PeopleBriefListContent::rowHelp(false, false), QString());

    brief.summary = QStringLiteral("Owns pricing.");
    // Loading wins even though a summary is already there.
    EXPECT_EQ(PeopleBriefListContent::body(brief, true), PeopleBriefListContent::Body::loading);
    EXPECT_EQ(PeopleBriefListContent::body(brief, false), PeopleBriefListContent::Body::summary);
    brief.summary.reset();
    EXPECT_EQ(PeopleBriefListContent::body(brief, false), PeopleBriefListContent::Body::none);

    // One row at most is open: clicking another email replaces the open one, and clicking the same
    // email closes it.
    EXPECT_EQ(PeopleBriefListContent::toggledEmail(std::nullopt, "a@x"), std::optional<QString>("a@x"));
    EXPECT_EQ(PeopleBriefListContent::toggledEmail(QString("a@x"), "b@x"), std::optional<QString>("b@x"));
    EXPECT_EQ(PeopleBriefListContent::toggledEmail(QString("a@x"), "a@x"), std::nullopt);

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The brief has neither a title nor a date at this point. The next steps add first the title
    // and then the date, so the order of these checks matters.
    EXPECT_EQ(PeopleBriefListContent::badgeHelp(brief, QTimeZone::utc(), english),
              QStringLiteral("No meetings together in the last 12 months"));
    brief.lastMeetingTitle = QStringLiteral("Q3 planning");
    EXPECT_EQ(PeopleBriefListContent::badgeHelp(brief, QTimeZone::utc(), english), QStringLiteral("Last: Q3 planning"));
    brief.lastMeeting = QDateTime(QDate(2024, 5, 2), QTime(10, 0), QTimeZone::utc());
    EXPECT_EQ(PeopleBriefListContent::badgeHelp(brief, QTimeZone::utc(), english),
              QStringLiteral("Last: Q3 planning \u00B7 May 2, 2024"));
}

TEST(SourcesListContent, KindsHelpAndWhatOpens)
{
    const std::vector<PrepSource> mixed = {
        source(PrepSource::Kind::email, "https://mail.example.com/1"), source(PrepSource::Kind::slack, "https://x.slack.com/p1"),
        source(PrepSource::Kind::email, nullptr), source(PrepSource::Kind::slack, nullptr),
        source(PrepSource::Kind::email, "https://mail.example.com/3")};
    // Sources without a link are counted too: three emails and two Slack messages, of which one
    // each has no url.
    EXPECT_EQ(SourcesListContent::kindCounts(mixed), (SourcesListContent::KindCounts{3, 2}));
    EXPECT_EQ(SourcesListContent::kindCounts({}), (SourcesListContent::KindCounts{0, 0}));

    // Just http and https links open, in upper or lower case. Other schemes are refused even when
    // the system has a program for them.
    const struct {
        const char *url;
        bool opens;
    } cases[] = {
        {"https://mail.example.com/1", true}, {"HTTP://example.com", true}, {nullptr, false},
        {"javascript:alert(1)", false},        {"file:///etc/passwd", false}, {"slack://open", false},
    };
    for (const auto &c : cases) {
        const PrepSource s = source(PrepSource::Kind::email, c.url);
        EXPECT_EQ(SourcesListContent::opens(s), c.opens) << (c.url ? c.url : "none");
        // The help promises to open a source exactly when opens agrees; otherwise it is the bare
        // title.
        EXPECT_EQ(SourcesListContent::rowHelp(s), c.opens ? QStringLiteral("Open: Pricing thread") : QStringLiteral("Pricing thread"));
    }
}

} // namespace PrepNoteCardContentTestCases
