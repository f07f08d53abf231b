// The emphasised runs of a search result's title and snippet.
#include "Presentation/SearchHighlight.h"

#include <gtest/gtest.h>

namespace {

// The emphasised parts of a text, as the text's own substrings.
QStringList emphasised(const QString &text, const QStringList &terms)
{
    QStringList out;
    for (const auto &range : SearchHighlight::ranges(text, terms)) {
        // The bounds are checked here because mid() clips an out-of-range request silently, so a
        // range running past the end could still yield the expected substring.
        EXPECT_GE(range.start, 0);
        EXPECT_LE(range.start + range.length, text.size()) << text.toStdString();
        out << text.mid(range.start, range.length);
    }
    return out;
}

// The expected runs are listed in text order, whatever the order of the terms: "sync", "road" on
// "Roadmap sync" gives "Road", "sync".
struct Case {
    const char *name;
    const char *text;
    QStringList terms;
    QStringList expected;
};

} // namespace

TEST(SearchHighlight, EmphasisedRuns)
{
    // Runs that touch or overlap are joined. In "aaaa" the term "aa" matches at 0 and 2, giving
    // one run of four; in "Roadmap", "road" covers 0 to 3 and "adma" 2 to 5, giving "Roadma".
    // Matching ignores case and character width, yet the ranges must point into the unfolded text,
    // so the expected strings keep its own spelling.
    const Case cases[] = {
        {"each occurrence keeps its own capitals", "Budget review: budget", {"budget"}, {"Budget", "budget"}},
        {"occurrences of one term never overlap", "aaaa", {"aa"}, {"aaaa"}},
        {"overlapping terms make one run", "Roadmap sync", {"road", "adma"}, {"Roadma"}},
        {"a later term inside an earlier one's run", "Roadmap sync", {"roadmap", "map"}, {"Roadmap"}},
        {"terms apart make separate runs", "Roadmap sync", {"sync", "road"}, {"Road", "sync"}},
        {"a term inside a Hangul word", "주간회의록 정리", {"회의"}, {"회의"}},
        {"Hangul and Latin terms together", "Q2 로드맵 리뷰 (roadmap)", {"로드맵", "roadmap"}, {"로드맵", "roadmap"}},
        {"an emoji before the term", "🎉 Launch party 👩‍💻 review", {"review"}, {"review"}},
        {"part of an emoji sequence takes the whole character", "👩‍💻 pairing", {"💻"}, {"👩‍💻"}},
        {"a term longer than the title", "Sync", {"synchronise"}, {}},
        {"no terms", "Budget sync", {}, {}},
        {"an empty term", "Budget sync", {""}, {}},
        {"full-width letters match their plain form", "ＲＯＡＤＭＡＰ sync", {"roadmap"}, {"ＲＯＡＤＭＡＰ"}},
        {"half-width katakana match full-width terms", "ｶﾞｲﾄﾞ 会議", {"ガイド"}, {"ｶﾞｲﾄﾞ"}},
        // "İ" lower-cases to two units: a plain offset mapping would shift the run by one.
        {"lower-casing that lengthens the text", "İstanbul trip", {"trip"}, {"trip"}},
        {"a match within a lengthened character", "İstanbul trip", {"i"}, {"İ", "i"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(emphasised(QString::fromUtf8(c.text), c.terms), c.expected) << c.name;
}

TEST(SearchHighlight, RunsAreOrderedAndMerged)
{
    const QString text = QStringLiteral("plan the plan, planning");
    const auto ranges = SearchHighlight::ranges(text, {QStringLiteral("plan"), QStringLiteral("the")});
    // Each pair is a start and a length. "the" ends up between two matches of "plan" although it
    // is the second term, the single spaces at 4 and 8 keep neighbouring runs apart, and
    // "planning" at 15 is marked for its first four letters only.
    EXPECT_EQ(ranges, (QList<SearchHighlight::Range>{{0, 4}, {5, 3}, {9, 4}, {15, 4}}));
}
