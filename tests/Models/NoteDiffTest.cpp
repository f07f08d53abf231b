/*
 * Checks how NoteDiff tells what the user wrote in a note from the generated text it started as.
 * The tests follow the layers: tokens() cuts text into words, white space and marks, segments()
 * compares base and edited text and marks each run, userSentences() picks out the sentences with
 * enough of the user's own letters, and rebase() carries those over to a new base. Two larger
 * tests cover the size limit at which segments() gives up its comparison table and looks only at
 * the common front and back. Canonically equal spellings, Korean, Japanese, Chinese and emoji run
 * through the tables.
 */
#include "Models/NoteDiff.h"

#include <gtest/gtest.h>

#include <vector>

using NoteDiff::Segment;

namespace {

Segment gen(const QString &text) { return {text, false}; }
Segment usr(const QString &text) { return {text, true}; }

// Splits accented letters and Hangul syllables into their parts, giving text that looks the same
// but has different code units.
QString decomposed(const QString &text) { return text.normalized(QString::NormalizationForm_D); }

// The segments always rebuild the edited text exactly and alternate in mark.
void expectWellFormed(const std::vector<Segment> &segments, const QString &text)
{
    QString joined;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        EXPECT_FALSE(segments[k].text.isEmpty());
        // Two neighbours with the same mark would mean that a run was not merged.
        if (k > 0) {
            EXPECT_NE(segments[k].isUser, segments[k - 1].isUser);
        }
        joined += segments[k].text;
    }
    EXPECT_EQ(joined, text);
}

} // namespace

namespace NoteDiff {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Segment. In the anonymous namespace it would not be picked up, and failures would print raw
// bytes.
void PrintTo(const Segment &s, std::ostream *os)
{
    *os << (s.isUser ? "user" : "gen") << "(\"" << s.text.toStdString() << "\")";
}
} // namespace NoteDiff

TEST(NoteDiffTokens, CutsIntoWordsSpacesAndSingleMarks)
{
    struct Case {
        QString text;
        QStringList expected;
    };
    // Digits count as word characters and a full stop does not, so "3.5kg" becomes "3", "." and
    // "5kg". White space is kept as one token per run, while repeated marks stay separate.
    const std::vector<Case> cases = {
        {"", {}},
        {"Hello, world!", {"Hello", ",", " ", "world", "!"}},
        {"wait...  3.5kg", {"wait", ".", ".", ".", "  ", "3", ".", "5kg"}},
        {"a \n\t b", {"a", " \n\t ", "b"}},
        {"line\r\nnext", {"line", "\r\n", "next"}},
        // A decomposed accent stays inside its word.
        {decomposed("café au lait"), {decomposed("café"), " ", "au", " ", "lait"}},
        // Japanese has no spaces: the run up to the mark is one word.
        {"明日の会議は十時です。", {"明日の会議は十時です", "。"}},
        {"안녕하세요 여러분", {"안녕하세요", " ", "여러분"}},
        // Emoji are single tokens, each a whole grapheme cluster.
        {"ok👍🏽👩‍💻!", {"ok", "👍🏽", "👩‍💻", "!"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NoteDiff::tokens(c.text), c.expected) << c.text.toStdString();
        // No character may be lost or normalized: joining the tokens has to give back the input.
        EXPECT_EQ(NoteDiff::tokens(c.text).join(QString()), c.text);
    }
}

TEST(NoteDiffSegments, MarksWhatTheUserWrote)
{
    struct Case {
        const char *name;
        QString base;
        QString text;
        std::vector<Segment> expected;
    };
    // Expected segments quote the edited text, not the base, which shows in the decomposed rows.
    // Deleted words leave no trace, and blanks at the edge of a user run go to the generated side.
    // A short match inside the user's words is absorbed: "the" in "Move the deadline" becomes the
    // user's, but the longer "tomorrow" stays generated.
    const std::vector<Case> cases = {
        {"equal", "Same text.", "Same text.", {gen("Same text.")}},
        {"empty text", "Some note.", "", {}},
        {"both empty", "", "", {}},
        {"empty base", "", "All mine.", {usr("All mine.")}},
        {"appended sentence", "Agenda review. Budget numbers.", "Agenda review. Budget numbers. Ask Kim about hiring.",
         {gen("Agenda review. Budget numbers. "), usr("Ask Kim about hiring.")}},
        {"deleted words only", "Call Kim about the budget today.", "Call Kim about the budget.",
         {gen("Call Kim about the budget.")}},
        {"one letter changed marks the whole word", "Ship on Friday.", "Ship on Fridays.",
         {gen("Ship on "), usr("Fridays"), gen(".")}},
        {"short common word between user tokens joins them", "the", "Move the deadline",
         {usr("Move the deadline")}},
        {"long common word between user tokens stays generated", "tomorrow", "Move tomorrow deadline",
         {usr("Move"), gen(" tomorrow "), usr("deadline")}},
        {"common white space between user tokens joins them", "a b", "x y", {usr("x y")}},
        {"canonically equal words match", QString::fromUtf8("Café menu"), decomposed("Café menu plans"),
         {gen(decomposed("Café menu ")), usr("plans")}},
        {"decomposed Hangul matches", "회의 안건", decomposed("회의 안건"), {gen(decomposed("회의 안건"))}},
        {"Korean insertion", "회의 안건을 확인합니다.", "회의 안건을 다시 확인합니다.",
         {gen("회의 안건을 "), usr("다시"), gen(" 확인합니다.")}},
        {"Japanese edit marks the changed run", "明日の会議は十時からです。", "明日の会議は十一時からです。",
         {usr("明日の会議は十一時からです"), gen("。")}},
        {"emoji added", "Great work 🎉", "Great work 🎉👍🏽", {gen("Great work 🎉"), usr("👍🏽")}},
        {"emoji inside the user's sentence", "Plan.", "Plan. Ship it 🚀 now", {gen("Plan. "), usr("Ship it 🚀 now")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = NoteDiff::segments(c.base, c.text);
        EXPECT_EQ(segments, c.expected);
        expectWellFormed(segments, c.text);
    }
}

namespace {

// `count` words, each followed by one blank: exactly 2 × count tokens.
QString words(const QString &prefix, int from, int count)
{
    QString out;
    for (int k = from; k < from + count; ++k)
        out += prefix + QString::number(k) + QLatin1Char(' ');
    return out;
}

// The blanks on both sides keep "w10" from matching inside "w100". They also mean that the first
// word of a text, which has no blank before it, cannot be replaced.
QString withReplaced(QString text, const QString &word, const QString &by)
{
    return text.replace(QLatin1Char(' ') + word + QLatin1Char(' '), QLatin1Char(' ') + by + QLatin1Char(' '));
}

} // namespace

TEST(NoteDiffSegments, TableUpToTheBoundThenFrontAndBackOnly)
{
    // 1,000 base tokens; 1,500 text tokens make exactly 1,500,000 pairs.
    const QString base = words("w", 0, 500);
    const QString edited = withReplaced(withReplaced(base, "w100", "AAA"), "w400", "BBB") + words("e", 0, 250);
    ASSERT_EQ(NoteDiff::tokens(base).size() * NoteDiff::tokens(edited).size(), NoteDiff::maxTablePairs);

    const auto atBound = NoteDiff::segments(base, edited);
    expectWellFormed(atBound, edited);
    QStringList userRuns;
    for (const auto &s : atBound)
        if (s.isUser)
            userRuns << s.text;
    // With the table, the two replaced words are found separately and the words between them stay
    // generated. The appended run loses its trailing blank, hence trimmed().
    EXPECT_EQ(userRuns, (QStringList{"AAA", "BBB", words("e", 0, 250).trimmed()}));

    // One token more: no table. Everything after the common front is the
    // user's, since the ends differ too; the trailing blank goes back.
    const QString longer = edited + QStringLiteral("z");
    const auto linear = NoteDiff::segments(base, longer);
    expectWellFormed(linear, longer);
    // The edited text is the same as the base up to the first replaced word, so an offset taken
    // from the base is valid in the longer text too.
    const qsizetype front = base.indexOf(QStringLiteral("w100"));
    // The unchanged words after "w100" now belong to the user's run, which leaves just two
    // segments.
    ASSERT_EQ(linear.size(), 2u);
    EXPECT_EQ(linear[0], gen(longer.left(front)));
    EXPECT_EQ(linear[1], usr(longer.mid(front)));
}

TEST(NoteDiffSegments, LinearPathMarksTheMiddleBetweenCommonFrontAndBack)
{
    // 2,000 tokens on each side make 4,000,000 pairs, well over the limit of 1,500,000, so no
    // table is used.
    const QString base = words("w", 0, 1000);
    const QString edited = withReplaced(withReplaced(base, "w300", "AAA"), "w400", "BBB");
    const auto segments = NoteDiff::segments(base, edited);
    expectWellFormed(segments, edited);
    const qsizetype from = edited.indexOf(QStringLiteral("AAA"));
    // Adding 3, the length of "BBB", puts the end just after the second replaced word. Everything
    // from "AAA" to there counts as the user's, including the untouched words w301 to w399.
    const qsizetype to = edited.indexOf(QStringLiteral("BBB")) + 3;
    EXPECT_EQ(segments, (std::vector<Segment>{gen(edited.left(from)), usr(edited.mid(from, to - from)),
                                              gen(edited.mid(to))}));
}

TEST(NoteDiffUserSentences, ReturnsSentencesWithTwoOfTheUsersLetters)
{
    struct Case {
        const char *name;
        QString base;
        QString text;
        QStringList expected;
    };
    // A sentence is returned whole once two of its letters are the user's: "x" added to "Meet at
    // noon" is not enough, "xy" is, and the generated words come along. A full stop ends a
    // sentence only before white space or the end of the text, so 3.5 stays together, while
    // full-width marks need no blank. Emoji are not letters, so added emoji alone give nothing.
    const std::vector<Case> cases = {
        {"appended sentence", "Agenda review. Budget numbers.", "Agenda review. Budget numbers. Ask Kim about hiring.",
         {"Ask Kim about hiring."}},
        {"deleted words", "Call Kim about the budget today.", "Call Kim about the budget.", {}},
        {"decimal point does not end a sentence", "Revenue grew.",
         "Revenue grew. Margin rose 3.5 points this quarter. ", {"Margin rose 3.5 points this quarter."}},
        {"one user letter is not enough", "Meet at noon.", "Meet at noon x.", {}},
        {"two user letters return the whole sentence", "Meet at noon.", "Meet at noon xy.", {"Meet at noon xy."}},
        {"line feed ends a sentence", "Intro\nAgenda", "Intro\nNotes from Ann\nAgenda", {"Notes from Ann"}},
        {"several sentences in order", "Plan.", "First mine! Plan. Second mine? Yes", {"First mine!", "Second mine?", "Yes"}},
        {"emoji kept inside the sentence", "Plan.", "Plan. Ship it 🚀", {"Ship it 🚀"}},
        {"emoji alone is no sentence of words", "Great work 🎉", "Great work 🎉👍🏽", {}},
        {"Korean", "회의 안건을 확인합니다. 예산 검토.", "회의 안건을 확인합니다. 김 팀장에게 연락하기. 예산 검토.",
         {"김 팀장에게 연락하기."}},
        // Sentences written with full-width marks have no blank after them.
        {"Japanese appended", "本日の議題です。予算を確認します。", "本日の議題です。予算を確認します。田中さんに連絡する。",
         {"田中さんに連絡する。"}},
        {"Japanese edited in the middle", "議題です。予算です。結論です。", "議題です。新しい予算です。結論です。",
         {"新しい予算です。"}},
        {"Chinese question", "预算已批准。", "预算已批准。谁负责？下周", {"谁负责？", "下周"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteDiff::userSentences(c.base, c.text), c.expected);
    }
}

TEST(NoteDiffRebase, CarriesTheUsersSentencesOver)
{
    // The values are the meeting id, its title, the generated base, the edited text and the time
    // of the edit.
    const NoteEdit edit{"primary|e1", "Budget sync", "Agenda review.", "Agenda review. Ask Kim about hiring.\nCheck rooms",
                        QDateTime(QDate(2025, 3, 4), QTime(9, 30), Qt::UTC)};

    const auto carried = NoteDiff::rebase(edit, "New agenda.");
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(carried->meetingID, edit.meetingID);
    EXPECT_EQ(carried->meetingTitle, edit.meetingTitle);
    // The time of the edit is carried over, not replaced by the time of the rebase.
    EXPECT_EQ(carried->editedAt, edit.editedAt);
    EXPECT_EQ(carried->base, "New agenda.");
    // A blank line separates the new base from the carried sentences, which stand one to a line.
    EXPECT_EQ(carried->text, "New agenda.\n\nAsk Kim about hiring.\nCheck rooms");
    // The carried sentences are the user's again in the new edit.
    EXPECT_EQ(NoteDiff::userSentences(carried->base, carried->text), (QStringList{"Ask Kim about hiring.", "Check rooms"}));

    // With an empty new base there is nothing to separate, so the text starts directly with the
    // first sentence.
    const auto ontoEmpty = NoteDiff::rebase(edit, "");
    ASSERT_TRUE(ontoEmpty.has_value());
    EXPECT_EQ(ontoEmpty->base, "");
    EXPECT_EQ(ontoEmpty->text, "Ask Kim about hiring.\nCheck rooms");

    // Without a sentence of the user's there is no edit to carry, and the result is empty rather
    // than an edit equal to its base. The same holds when only an emoji was added, which is then
    // not kept.
    NoteEdit untouched = edit;
    untouched.text = "Agenda review.";
    EXPECT_FALSE(NoteDiff::rebase(untouched, "New agenda.").has_value());
    untouched.text = "Agenda review. 👍";
    EXPECT_FALSE(NoteDiff::rebase(untouched, "New agenda.").has_value());
}

TEST(NoteDiffRebase, KeepsKoreanAndJapaneseSentences)
{
    NoteEdit edit{"primary|e2", "주간 회의", "예산 검토.", "예산 검토. 김 팀장에게 연락하기.", QDateTime::currentDateTimeUtc()};
    auto carried = NoteDiff::rebase(edit, "새 안건.");
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(carried->text, "새 안건.\n\n김 팀장에게 연락하기.");

    // Base and text change together, since the user's part is worked out from the difference
    // between them. The Japanese sentence is carried whole although no blank separates it from the
    // one before.
    edit.base = "予算を確認します。";
    edit.text = "予算を確認します。田中さんに連絡する。";
    carried = NoteDiff::rebase(edit, "新しい議題。");
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(carried->text, "新しい議題。\n\n田中さんに連絡する。");
}
