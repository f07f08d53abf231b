// What the answer card draws: cited numbers, source rows and the body.
#include "Presentation/SearchAnswerContent.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The title also serves as the meeting ID and, after "m:", as the document ID, so hits with
// different titles never share an ID. The fixed UTC time keeps the result independent of the
// machine's clock and zone.
SearchIndex::Hit hit(const QString &title)
{
    SearchIndex::Hit h;
    h.docID = QStringLiteral("m:") + title;
    h.meetingID = title;
    h.title = title;
    h.at = QDateTime(QDate(2026, 3, 2), QTime(5, 0), QTimeZone::utc());
    h.kinds = {SearchIndex::Kind::meeting};
    return h;
}

} // namespace

TEST(SearchAnswerContent, Citations)
{
    // Each number is expected once, at its first appearance: "[3] then [1, 3] and [1]" gives 3, 1.
    // A malformed bracket such as "[1,,2]" yields nothing at all, while an unusable number in a
    // well-formed list drops out alone, so "[1,\n2]" still gives 1.
    const struct {
        const char *text;
        QList<qint64> expected;
    } cases[] = {
        {"The review is at two [1].", {1}},
        {"Both [2,3].", {2, 3}},
        {"Spaces around commas [2 , 3] and [3,\t1]", {2, 3, 1}},
        {"First occurrence wins [3] then [1, 3] and [1]", {3, 1}},
        {"Zero and large numbers stay numbers [0] [12]", {0, 12}},
        {"No space inside the brackets [ 1] [1 ]", {}},
        {"A range [1-2] and empty brackets []", {}},
        {"Doubled commas [1,,2]", {}},
        {"A line break after a comma drops that number [1,\n2]", {1}},
        {"A line break before a comma drops that number [1\n,2]", {2}},
        {"Too large for 64 bits [99999999999999999999] [4]", {4}},
        {"Digits of another script are skipped [١, 2]", {2}},
        {"No markers at all", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchAnswerContent::citations(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(SearchAnswerContent, SourcesFollowCitationOrderAndSkipNumbersWithoutAHit)
{
    const QList<SearchIndex::Hit> hits{hit("Roadmap"), hit("Budget"), hit("Hiring")};
    // Keeps just the numbers, in the order sources() returns them, so a wrong order fails as well
    // as a wrong set.
    const auto numbers = [&](const char *text) {
        QList<qint64> out;
        for (const auto &source : SearchAnswerContent::sources(QString::fromUtf8(text), hits))
            out << source.number;
        return out;
    };
    EXPECT_EQ(numbers("Hiring first [3], then [1, 3]."), (QList<qint64>{3, 1}));
    EXPECT_EQ(numbers("Twice [1] and [1]."), (QList<qint64>{1}));
    // With three hits the usable numbers are 1 to 3. 0 and 4 are skipped, and the remaining source
    // keeps its cited number 2 instead of being renumbered to 1.
    EXPECT_EQ(numbers("Out of range [0] [4] but [2]"), (QList<qint64>{2}));
    EXPECT_EQ(numbers("Cites nothing."), (QList<qint64>{}));

    const auto sources = SearchAnswerContent::sources(QStringLiteral("[3]"), hits);
    // Must stop the test on a mismatch, because indexing an empty list below would be invalid.
    ASSERT_EQ(sources.size(), 1);
    // Citation numbers count from one: 3 selects hits[2].
    EXPECT_EQ(sources[0].hit.title, QStringLiteral("Hiring"));
    EXPECT_EQ(SearchAnswerContent::numberLabel(3), QStringLiteral("[3]"));
}

TEST(SearchAnswerContent, BodyTakesTheFirstThatApplies)
{
    using Body = SearchAnswerContent::Body;
    const QString q = QStringLiteral("budget");
    const std::optional<QString> text = QStringLiteral("Answer [1]");
    const std::optional<QString> error = QStringLiteral("Failed");
    // The inputs start with everything set, and each later row takes away the previous winner.
    // This pins the precedence: loading, then text, then error, then none.
    EXPECT_EQ(SearchAnswerContent::body({q, text, error, true, {}}), Body::loading);
    EXPECT_EQ(SearchAnswerContent::body({q, text, error, false, {}}), Body::text);
    EXPECT_EQ(SearchAnswerContent::body({q, std::nullopt, error, false, {}}), Body::error);
    EXPECT_EQ(SearchAnswerContent::body({q, std::nullopt, std::nullopt, false, {}}), Body::none);
}
