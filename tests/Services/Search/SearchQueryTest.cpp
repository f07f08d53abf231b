/*
 * Tests the text side of search without a database or model: splitting a query into terms, ranking
 * documents into hits, and cutting the text shown for them. The ranking tests pass terms by hand
 * instead of calling terms(), so a failure in one step does not spread to the other. rank() merges
 * documents that share a meeting id into one hit with a score, a snippet and a context; the
 * functions that cut those two texts are then tested alone.
 */
#include "Services/Search/SearchQuery.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <string>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace SearchQueryTestCases {

using Kind = SearchIndex::Kind;
using Doc = SearchIndex::Doc;

namespace {

const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// The default time equals the ranking time, which gives the full recency score of 3. people comes
// last so that calls can omit it, while Doc takes it before the time.
Doc doc(QString id, Kind kind, std::optional<QString> meetingID, QString title, QString body, QDateTime at = now,
        QString people = {})
{
    return Doc{std::move(id), kind, std::move(meetingID), std::move(title), std::move(body), std::move(people), at};
}

struct TermsCase {
    const char *query;
    QStringList expected;
};

class TermsTest : public testing::TestWithParam<TermsCase> {};

TEST_P(TermsTest, normalisesTheQuery)
{
    EXPECT_EQ(SearchQuery::terms(QString::fromUtf8(GetParam().query)), GetParam().expected) << GetParam().query;
}

// Dots and @ are kept inside a word but trimmed at its ends. A single Latin letter is dropped even
// as the whole query, while a single Hangul syllable stays. Particles come off before stop words
// are judged: 예산까지는 loses 는, then 까지, and 회의는 turns into a stop word that survives only when
// nothing else does.
INSTANTIATE_TEST_SUITE_P(
    Cases, TermsTest,
    testing::Values(
        TermsCase{"the", {"the"}}, // a sole stop word stays
        TermsCase{"the budget", {"budget"}}, TermsCase{"a", {}}, TermsCase{"회", {"회"}},
        TermsCase{"A.I.", {"a.i"}}, TermsCase{"Mail kim.lee@example.co.kr now", {"mail", "kim.lee@example.co.kr", "now"}},
        TermsCase{"one two three four five six seven eight nine",
                  {"one", "two", "three", "four", "five", "six", "seven", "eight"}},
        TermsCase{"budget Budget BUDGET", {"budget"}}, TermsCase{"예산은", {"예산"}},
        TermsCase{"회의는", {"회의"}},            // stripped to a stop word, kept as the only piece
        TermsCase{"회의는 예산", {"예산"}},       // ... and dropped beside another word
        TermsCase{"사과", {"사과"}},              // "과" would leave one character
        TermsCase{"예산까지는", {"예산"}},        // two particles
        TermsCase{"What did we discuss with NVIDIA last week?", {"nvidia", "week"}},
        TermsCase{"엔비디아와 미팅 언제였지?", {"엔비디아"}},
        TermsCase{"--- ... -x- 2026", {"2026"}}, TermsCase{"   ", {}}, TermsCase{"", {}},
        TermsCase{"東京 x 会議", {"東京", "会議"}}, TermsCase{"Café crème", {"café", "crème"}},
        // FTS5 syntax is only separators and plain words here.
        TermsCase{"\"NEAR(budget plan)\" AND x* ^roadmap col:value", {"near", "budget", "plan", "roadmap", "col", "value"}}),
    // Numbered names: the queries hold spaces, quotes and other scripts, and
    // printed as raw bytes they would carry addresses into the test names.
    [](const testing::TestParamInfo<TermsCase> &info) { return "query" + std::to_string(info.index); });

TEST(SearchTerms, combiningMarksStayInTheirWord)
{
    // "e" + COMBINING ACUTE ACCENT is one letter, not a separator.
    const QString decomposed = QStringLiteral("cafe\u0301 plan");
    EXPECT_EQ(SearchQuery::terms(decomposed), (QStringList{QStringLiteral("cafe\u0301"), QStringLiteral("plan")}));
}

TEST(SearchTerms, loneSurrogatesSeparateWords)
{
    QString query = QStringLiteral("alpha");
    // Appended as a single unit: without a low surrogate after it, it is no character and has to
    // end the word.
    query += QChar(0xD800);
    query += QStringLiteral("beta");
    query += QChar(0xDC00);
    EXPECT_EQ(SearchQuery::terms(query), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
}

TEST(SearchTerms, longQueryKeepsEightTerms)
{
    QStringList words;
    for (int i = 0; i < 2000; ++i)
        words << QStringLiteral("w%1").arg(i);
    // The first eight in query order are kept, so w8 to w1999 are dropped.
    const QStringList terms = SearchQuery::terms(words.join(QLatin1Char(' ')));
    ASSERT_EQ(terms.size(), 8);
    EXPECT_EQ(terms.first(), QStringLiteral("w0"));
    // Repeats, dropped words and stopwords do not count towards the eight.
    EXPECT_EQ(SearchQuery::terms(QStringLiteral("w0 w0 what w1 the w1 w2 w3 a w4 w5 w5 w6 w7 w8 w9")),
              (QStringList{"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7"}));
}

TEST(SearchRank, scoresTitlePeopleAndBodiesByKind)
{
    const QStringList terms{QStringLiteral("budget")};
    const auto score = [&](Kind bodyKind) {
        // All three documents have the term in the title, yet the expected sums hold the title's 3
        // once: it counts per meeting, not per document.
        const QList<Doc> docs{doc("n:1", Kind::note, "1", "Budget review", bodyKind == Kind::note ? "the budget" : "x"),
                              doc("p:1", Kind::prep, "1", "Budget review", bodyKind == Kind::prep ? "the budget" : "x"),
                              doc("m:1", Kind::meeting, "1", "Budget review", "Mon 9:00")};
        const auto hits = SearchQuery::rank(docs, terms, 10, now);
        // ASSERT_EQ cannot be used in a lambda that returns a value. Since the code runs on after
        // a failure, value(0) supplies a default hit for an empty list.
        EXPECT_EQ(hits.size(), 1);
        return hits.value(0).score;
    };
    // Title 3, body 1.5 for a note or 1 for a prep note, 10 for the matched term and 3 for
    // recency: 17.5 against 17.
    EXPECT_DOUBLE_EQ(score(Kind::note), 3 + 1.5 + 10 + 3);
    EXPECT_DOUBLE_EQ(score(Kind::prep), 3 + 1 + 10 + 3);
}

TEST(SearchRank, peopleAndRecency)
{
    const QList<Doc> docs{doc("m:1", Kind::meeting, "1", "Sync", "x", now.addDays(-60), "Dana Kim dana@acme.io")};
    const auto hits = SearchQuery::rank(docs, {QStringLiteral("dana"), QStringLiteral("acme")}, 10, now);
    ASSERT_EQ(hits.size(), 1);
    // Each of the two terms gives 2 for people and 10 for matching; "acme" is found inside the
    // mail address. At 60 days recency is half of its full 3, so the sum is 25.5.
    EXPECT_DOUBLE_EQ(hits[0].score, 2 + 2 + 20 + 1.5);
}

TEST(SearchRank, equalScoresComeNewestFirstAndUnmatchedGroupsDrop)
{
    const QList<Doc> docs{doc("m:a", Kind::meeting, "a", "Plan", "x", now.addDays(-1)),
                          doc("m:b", Kind::meeting, "b", "Plan", "x", now.addDays(1)),
                          doc("m:c", Kind::meeting, "c", "Other", "x", now)};
    const auto hits = SearchQuery::rank(docs, {QStringLiteral("plan")}, 10, now);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].docID, QStringLiteral("m:b")); // same score (one day either side), later first
    EXPECT_EQ(hits[1].docID, QStringLiteral("m:a"));
    EXPECT_EQ(SearchQuery::rank(docs, {QStringLiteral("plan")}, 1, now).size(), 1);
    EXPECT_TRUE(SearchQuery::rank(docs, {QStringLiteral("plan")}, 0, now).isEmpty());
}

TEST(SearchRank, oneHitPerMeetingTitledByTheMeeting)
{
    // The expected kinds and context run note, prep, meeting, unlike this list. The title comes
    // from the meeting although the hit points at the prep note, the one document whose body holds
    // the term. The context also includes bodies that do not match.
    const QList<Doc> docs{
        doc("p:1", Kind::prep, "1", "Prep title", "Going in: the roadmap and hiring.", now.addSecs(60)),
        doc("m:1", Kind::meeting, "1", "Acme roadmap", "Mon, Mar 2, 2026, 9:00 AM"),
        doc("n:1", Kind::note, "1", "Acme roadmap", "Ask about pricing"),
        doc("b:2026-03-02", Kind::brief, std::nullopt, "Daily briefing · Mar 2, Mon", "Busy day", now.addSecs(-3600)),
    };
    const auto hits = SearchQuery::rank(docs, {QStringLiteral("roadmap")}, 10, now);
    ASSERT_EQ(hits.size(), 1); // the brief does not match
    const auto &hit = hits[0];
    EXPECT_EQ(hit.docID, QStringLiteral("p:1"));
    EXPECT_EQ(hit.identity(), QStringLiteral("1"));
    EXPECT_EQ(hit.title, QStringLiteral("Acme roadmap"));
    EXPECT_EQ(hit.kinds, (QList<Kind>{Kind::note, Kind::prep, Kind::meeting}));
    EXPECT_EQ(hit.snippet, QStringLiteral("Going in: the roadmap and hiring."));
    EXPECT_EQ(hit.context, QStringLiteral("Your note: Ask about pricing\nPrep note: Going in: the roadmap and hiring.\n"
                                          "Meeting: Mon, Mar 2, 2026, 9:00 AM"));
}

TEST(SearchRank, snippetFallsBackToTheFirstNonBlankBody)
{
    const QString longBody = QString(130, QLatin1Char('x'));
    // No body holds the term, so the first one with visible text is used: the note is blank, and
    // the meeting's 130 characters are cut to 120 plus an ellipsis.
    const QList<Doc> docs{doc("n:1", Kind::note, "1", "Roadmap", "  \n "), doc("m:1", Kind::meeting, "1", "Roadmap", longBody)};
    const auto hits = SearchQuery::rank(docs, {QStringLiteral("roadmap")}, 10, now);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].snippet, QString(120, QLatin1Char('x')) + QStringLiteral("…"));
    const QList<Doc> blank{doc("m:2", Kind::meeting, "2", "Roadmap", " ")};
    EXPECT_EQ(SearchQuery::rank(blank, {QStringLiteral("roadmap")}, 10, now).value(0).snippet, QString());
}

TEST(SearchSnippet, windowAroundTheFirstMatch)
{
    const QStringList terms{QStringLiteral("budget")};
    // The window holds 120 characters and starts up to 40 before the match. With the match at 10
    // it starts at 0, without a leading ellipsis: 10 + 6 + 104 = 120.
    QString early = QString(10, QLatin1Char('a')) + QStringLiteral("Budget") + QString(200, QLatin1Char('b'));
    EXPECT_EQ(SearchQuery::snippetText(early, terms),
              QString(10, QLatin1Char('a')) + QStringLiteral("Budget") + QString(104, QLatin1Char('b')) + QStringLiteral("…"));
    // The match at 100 puts the start at 60. The text ends inside the window, so no ellipsis
    // closes it, and the newline becomes a space.
    QString late = QString(100, QLatin1Char('a')) + QStringLiteral("budget") + QStringLiteral("\nend");
    EXPECT_EQ(SearchQuery::snippetText(late, terms),
              QStringLiteral("…") + QString(40, QLatin1Char('a')) + QStringLiteral("budget end"));
    EXPECT_EQ(SearchQuery::snippetText(QStringLiteral("nothing here"), terms), std::nullopt);
    // The first term in term order wins, not the earliest match.
    EXPECT_EQ(SearchQuery::snippetText(QStringLiteral("alpha beta"), {QStringLiteral("beta"), QStringLiteral("alpha")}),
              QStringLiteral("alpha beta"));
}

TEST(SearchSnippet, neverSplitsACharacter)
{
    // One visible character of 8 UTF-16 units. Counted in units, the window would start at 801 -
    // 40 = 761, inside a family; counted in characters it starts at 61, between two.
    const QString family = QStringLiteral("👩‍👩‍👧");
    QString text;
    for (int i = 0; i < 100; ++i)
        text += family;
    text += QStringLiteral(" budget");
    QString expectedWindow;
    for (int i = 0; i < 39; ++i) // the match is character 101; the window starts 40 before it
        expectedWindow += family;
    EXPECT_EQ(SearchQuery::snippetText(text, {QStringLiteral("budget")}),
              QStringLiteral("…") + expectedWindow + QStringLiteral(" budget"));
}

TEST(SearchContext, cutsAroundALateMatch)
{
    const QStringList terms{QStringLiteral("zz")};
    // A window of 700 opening just before the match at 900 would run past the end, so it moves
    // back to 1000 - 700 = 300 and stays full.
    QString text = QString(900, QLatin1Char('a')) + QStringLiteral("zz") + QString(98, QLatin1Char('c'));
    ASSERT_EQ(text.size(), 1000);
    EXPECT_EQ(SearchQuery::contextText(text, terms, 700), QStringLiteral("…") + text.mid(300));

    // An early match (or none) keeps the start.
    QString early = QStringLiteral("zz") + QString(998, QLatin1Char('a'));
    EXPECT_EQ(SearchQuery::contextText(early, terms, 700), early.left(700) + QStringLiteral("…"));
    EXPECT_EQ(SearchQuery::contextText(QString(1000, QLatin1Char('a')), terms, 700),
              QString(700, QLatin1Char('a')) + QStringLiteral("…"));

    // A match in the middle of a long text: a window with both ellipses.
    QString middle = QString(1000, QLatin1Char('a')) + QStringLiteral("zz") + QString(1000, QLatin1Char('b'));
    // The start is 1000 - 233 = 767, with 233 a third of the limit, so more text follows the match
    // than precedes it.
    const QString cut = SearchQuery::contextText(middle, terms, 700);
    EXPECT_EQ(cut, QStringLiteral("…") + middle.mid(767, 700) + QStringLiteral("…"));

    // Text within the limit comes back untouched, including the newline that snippetText() would
    // replace.
    const QString shortText = QStringLiteral("  keep\nas is  ");
    EXPECT_EQ(SearchQuery::contextText(shortText, terms, 700), shortText);
}

TEST(SearchLabels, englishTexts)
{
    EXPECT_EQ(SearchQuery::label(Kind::meeting), QStringLiteral("Meeting"));
    EXPECT_EQ(SearchQuery::label(Kind::prep), QStringLiteral("Prep note"));
    EXPECT_EQ(SearchQuery::label(Kind::note), QStringLiteral("Your note"));
    EXPECT_EQ(SearchQuery::label(Kind::brief), QStringLiteral("Daily briefing"));
}

} // namespace

} // namespace SearchQueryTestCases
