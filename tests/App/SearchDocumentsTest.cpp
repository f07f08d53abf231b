/*
 * Checks how meetings, prep notes, note edits and daily briefs become search index documents. The
 * expected ids carry a prefix for the kind (m:, p:, n: or b:) before the meeting id or the day, so
 * the documents of one meeting stay apart. Fixed inputs for March 2026 go through the
 * SearchDocuments functions with zone and locale passed in, and the results are compared as exact
 * text. The table tests run one call over named rows, and the name is printed when a row fails.
 */
#include "App/SearchDocuments.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace SearchDocumentsTestCases {

namespace {

const QTimeZone seoul("Asia/Seoul");
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale korean(QLocale::Korean, QLocale::SouthKorea);

// Reads the arguments as Seoul wall-clock time in 2026 and returns the same instant in UTC: 14:30
// becomes 05:30 UTC. Expected texts that say 2:30 PM therefore also prove that the zone passed in
// is applied.
QDateTime kst(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), seoul).toUTC();
}

// An absent location or detail is not the same as an empty one: nullopt adds no line to the
// document, while an empty string still adds one. The id set here is what the expected document
// ids and meeting ids are built on.
Meeting meeting(std::optional<QString> location = std::nullopt, std::optional<QString> details = std::nullopt)
{
    Meeting m;
    m.id = QStringLiteral("primary|ev1");
    m.eventID = QStringLiteral("ev1");
    m.calendarID = QStringLiteral("primary");
    m.title = QStringLiteral("Roadmap review");
    m.start = kst(3, 2, 14, 30);
    m.end = kst(3, 2, 15, 30);
    m.location = std::move(location);
    m.details = std::move(details);
    return m;
}

TEST(SearchDocuments, MeetingDocument)
{
    Meeting m = meeting(QStringLiteral("Room 4"), QStringLiteral("Agenda"));
    // The first entry sets the fourth value and the third entry the fifth, which mark the user and
    // the room. The last entry has no name, so its empty name plus the blank before the address
    // gives two blanks after the comma in the expected text.
    m.attendees = {Attendee{QStringLiteral("me@q.test"), QStringLiteral("Me"), {}, true},
                   Attendee{QStringLiteral("kim@partner.test"), QStringLiteral("Kim Ana")},
                   Attendee{QStringLiteral("room@resource.calendar.google.com"), QStringLiteral("Room"), {}, false, true},
                   Attendee{QStringLiteral("lee@partner.test")}};
    const SearchIndex::Doc doc = SearchDocuments::meeting(m, seoul, english);
    EXPECT_EQ(doc.id, "m:primary|ev1");
    EXPECT_EQ(doc.kind, SearchIndex::Kind::meeting);
    EXPECT_EQ(doc.meetingID, "primary|ev1");
    EXPECT_EQ(doc.title, "Roadmap review");
    EXPECT_EQ(doc.at, m.start);
    // The user and rooms are not people of the meeting; a missing name leaves a leading blank.
    EXPECT_EQ(doc.people, "Kim Ana kim@partner.test,  lee@partner.test");
    // Splitting at line breaks also pins the count: one line each for start, location and details,
    // in that order.
    EXPECT_EQ(doc.body.split('\n'), (QStringList{SearchDocuments::startText(m.start, seoul, english), "Room 4", "Agenda"}));
}

TEST(SearchDocuments, MeetingLines)
{
    const QString when = SearchDocuments::startText(kst(3, 2, 14, 30), seoul, english);
    // 1990 letters, 5 blanks, 4 letters and a last blank make 2,000 characters. The first 1500 are
    // all "a", so the blanks play no part in the cut.
    const QString long2000 = QString(1990, QChar('a')) + QStringLiteral("     bbbb ");
    // 1499 letters and one blank are 1500 characters, just the limit. The blank at the end must
    // survive, since trimming belongs to the cut and not to text that fits.
    const QString exact = QString(1499, QChar('x')) + QChar(' ');
    // A character is what the user sees: a flag is one, though it is four UTF-16 units.
    const QString flags = QString(1499, QChar('y')) + QStringLiteral("🇰🇷🇰🇷");
    struct Case {
        const char *name;
        std::optional<QString> location;
        std::optional<QString> details;
        QString body;
    };
    // The limit of 1500 applies before trimming: 1497 letters and 3 blanks fill it, the blanks are
    // then dropped, and the mark follows the 1497 letters. In the last row 1499 letters and two
    // flags are 1501 characters, so one whole flag stays; counting UTF-16 units would split it.
    // The row with empty strings expects two line breaks, one for each empty line.
    const std::vector<Case> cases{
        {"neither", std::nullopt, std::nullopt, when},
        {"empty ones still give their lines", QString(), QString(), when + "\n\n"},
        {"location only", QStringLiteral("Cafe"), std::nullopt, when + "\nCafe"},
        {"long details are cut, trimmed and marked", std::nullopt, QString(1497, QChar('a')) + "   tail",
         when + "\n" + QString(1497, QChar('a')) + "…"},
        {"2,000 characters", std::nullopt, long2000, when + "\n" + QString(1500, QChar('a')) + "…"},
        {"exactly the limit is unchanged", std::nullopt, exact, when + "\n" + exact},
        {"cut by characters", std::nullopt, flags, when + "\n" + QString(1499, QChar('y')) + "🇰🇷…"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchDocuments::meetingLines(meeting(c.location, c.details), seoul, english), c.body) << c.name;
}

TEST(SearchDocuments, StartTextHasWeekdayDateAndTimeInTheLocale)
{
    EXPECT_EQ(SearchDocuments::startText(kst(3, 2, 14, 30), seoul, english), "Mon, Mar 2, 2026, 2:30 PM");
    const QString ko = SearchDocuments::startText(kst(3, 2, 14, 30), seoul, korean);
    // Either the numeric or the written-out Korean date passes. Weekday and time are looked for
    // separately, so their order and the words around them are left open.
    EXPECT_TRUE(ko.startsWith("2026. 3. 2.") || ko.startsWith("2026년 3월 2일")) << ko.toStdString();
    EXPECT_TRUE(ko.contains("(월)")) << ko.toStdString();
    EXPECT_TRUE(ko.contains("2:30")) << ko.toStdString();
}

TEST(SearchDocuments, PrepDocument)
{
    PrepNote note;
    note.text = QStringLiteral("Bring the Q2 numbers.");
    // The three people cover the shapes a line can take: Kim has headline and summary, Lee has
    // neither, and Park has a summary alone.
    AttendeeBrief kim;
    kim.name = QStringLiteral("Kim Ana");
    kim.headline = QStringLiteral("CFO, Partner");
    kim.summary = QStringLiteral("Asked about pricing.");
    AttendeeBrief lee;
    lee.name = QStringLiteral("Lee");
    AttendeeBrief park;
    park.name = QStringLiteral("Park");
    park.summary = QStringLiteral("New to the account.");
    struct Case {
        const char *name;
        std::optional<PrepNote::SinceLast> sinceLast;
        std::optional<std::vector<AttendeeBrief>> people;
        QString body;
    };
    // The body keeps a fixed order: note text, recap, then one line per person. The dash stands
    // only between a headline and a summary that are both there, so Park's line has none and Lee's
    // ends in a blank after the colon. The recap's date is not part of the text.
    const std::vector<Case> cases{
        {"text only", std::nullopt, std::nullopt, "Bring the Q2 numbers."},
        {"an empty people list adds nothing", std::nullopt, std::vector<AttendeeBrief>{}, "Bring the Q2 numbers."},
        {"recap", PrepNote::SinceLast{kst(2, 23, 14), QStringLiteral("Agreed on the pilot.")}, std::nullopt,
         "Bring the Q2 numbers.\nAgreed on the pilot."},
        {"people", std::nullopt, std::vector<AttendeeBrief>{kim, lee, park},
         "Bring the Q2 numbers.\nKim Ana: CFO, Partner — Asked about pricing.\nLee: \nPark: New to the account."},
        {"recap and people", PrepNote::SinceLast{kst(2, 23, 14), QStringLiteral("Recap.")},
         std::vector<AttendeeBrief>{lee}, "Bring the Q2 numbers.\nRecap.\nLee: "},
    };
    const Meeting m = meeting();
    for (const auto &c : cases) {
        PrepNote n = note;
        n.sinceLast = c.sinceLast;
        n.people = c.people;
        const SearchIndex::Doc doc = SearchDocuments::prep(n, m);
        // Comparing the whole document also covers the fields a row does not name: title and date
        // come from the meeting, and the people field stays empty even when the note lists people,
        // whose names are found through the body.
        EXPECT_EQ(doc, (SearchIndex::Doc{"p:primary|ev1", SearchIndex::Kind::prep, m.id, m.title, c.body, "", m.start}))
            << c.name;
    }
}

TEST(SearchDocuments, NoteDocumentAndItsDate)
{
    // The third value is the base text and the fourth the edited one. Only the sentence missing
    // from the base should reach the index, so "Bring the numbers." is left out of the expected
    // body.
    const NoteEdit edit{QStringLiteral("primary|ev1"), QStringLiteral("Roadmap review"),
                        QStringLiteral("Bring the numbers."),
                        QStringLiteral("Bring the numbers. Ask Kim about the pilot budget."), kst(3, 1, 9)};
    const SearchIndex::Doc doc = SearchDocuments::note(edit, kst(3, 2, 14));
    // The date is the one passed in, 2 March, and not the edit's own, 1 March; choosing between
    // them is the work of noteDate, checked below.
    EXPECT_EQ(doc, (SearchIndex::Doc{"n:primary|ev1", SearchIndex::Kind::note, edit.meetingID, "Roadmap review",
                                     "Ask Kim about the pilot budget.", "", kst(3, 2, 14)}));
    // An edit without a sentence of the user's own still gives its (empty) document.
    NoteEdit untouched = edit;
    untouched.text = untouched.base;
    EXPECT_EQ(SearchDocuments::note(untouched, kst(3, 2, 14)).body, "");

    struct Case {
        const char *name;
        QHash<QString, QDateTime> loaded;
        QHash<QString, QDateTime> stored;
        QDateTime at;
    };
    // Each row takes away the source that won before it: a loaded start beats a stored date, a
    // stored date beats the time of the edit. In the second row the loaded map is not empty but
    // holds another meeting, so it must not count.
    const std::vector<Case> cases{
        {"a loaded meeting's start", {{edit.meetingID, kst(3, 2, 14)}}, {{edit.meetingID, kst(1, 5, 9)}}, kst(3, 2, 14)},
        {"the day its documents already have", {{"other", kst(3, 2, 9)}}, {{edit.meetingID, kst(1, 5, 9)}},
         kst(1, 5, 9)},
        {"else when it was edited", {}, {}, kst(3, 1, 9)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchDocuments::noteDate(edit, c.loaded, c.stored), c.at) << c.name;
}

TEST(SearchDocuments, BriefDocument)
{
    DailyBrief brief;
    brief.day = QStringLiteral("2026-03-02");
    brief.focus = {DailyBrief::Focus{QStringLiteral("Numbers for Kim")}, DailyBrief::Focus{QStringLiteral("Book a car")}};
    // Without a summary there is nothing worth finding.
    EXPECT_EQ(SearchDocuments::brief(brief, kst(3, 2, 10), seoul, english), std::nullopt);

    brief.summary = QStringLiteral("Three meetings, one external.");
    const auto doc = SearchDocuments::brief(brief, kst(3, 2, 10), seoul, english);
    // Stops the test here if there is no document, as the lines below read through the optional.
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->id, "b:2026-03-02");
    EXPECT_EQ(doc->kind, SearchIndex::Kind::brief);
    EXPECT_EQ(doc->meetingID, std::nullopt);
    EXPECT_EQ(doc->title, "Daily briefing · Mon, Mar 2");
    EXPECT_EQ(doc->body, "Three meetings, one external.\nNumbers for Kim\nBook a car");
    EXPECT_EQ(doc->people, "");
    // The start of the requested day in the user's zone.
    EXPECT_EQ(doc->at, kst(3, 2, 0));
    EXPECT_TRUE(SearchDocuments::briefTitle(kst(3, 2, 10), seoul, korean).contains("(월)"));

    // The words of the title come from the installed translator, the date from the locale passed
    // in. A translator works for the whole application, so it is removed as soon as the title is
    // built and the checks of other tests see untranslated text.
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/quorvanta_ko.qm")));
    QCoreApplication::installTranslator(&translator);
    const QString title = SearchDocuments::briefTitle(kst(3, 2, 10), seoul, korean);
    QCoreApplication::removeTranslator(&translator);
    EXPECT_TRUE(title.startsWith("데일리 브리핑 · ")) << title.toStdString();
}

} // namespace

} // namespace SearchDocumentsTestCases
