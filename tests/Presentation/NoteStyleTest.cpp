// The user colour, the styled text of an edited note and its cache; the
// conversion of note runs to document positions; the long-note rules.
#include "Presentation/EditableNoteContent.h"
#include "Presentation/NoteDocumentText.h"
#include "Presentation/NoteStyle.h"
#include "Presentation/TextEditingKey.h"

#include <gtest/gtest.h>

using Range = NoteDocumentText::Range;

namespace {

// Joins the text cut out by the ranges, with a bar after each piece, so a missing, extra or
// shifted range shows up as a different string. Two ranges over "my" and "line" give "my|line|",
// while one range over "my line" would give "my line|".
QString userText(const NoteStyle::Styled &styled)
{
    QString out;
    for (const Range &range : styled.userRanges)
        out += styled.text.mid(range.start, range.length) + QLatin1Char('|');
    return out;
}

class NoteStyleTest : public ::testing::Test {
protected:
    // The cache is static and outlives a single test. Emptying it first lets the tests below
    // expect exact entry counts, whatever ran before them.
    void SetUp() override { NoteStyle::clearCache(); }
    void TearDown() override
    {
        // The resolver set in the colour test captures a local variable by reference. Left
        // installed, it would read that variable after the test function had returned.
        NoteStyle::setSchemeResolver({});
        NoteStyle::clearCache();
    }
};

} // namespace

TEST_F(NoteStyleTest, UserColourInLightAndDark)
{
    EXPECT_EQ(NoteStyle::userColor(Theme::Scheme::light), QColor::fromRgbF(0.05f, 0.43f, 0.52f));
    EXPECT_EQ(NoteStyle::userColor(Theme::Scheme::dark), QColor::fromRgbF(0.45f, 0.80f, 0.86f));

    // A styled note kept in the cache takes the colour of the scheme shown
    // when it is drawn, not of the one it was made in.
    Theme::Scheme scheme = Theme::Scheme::light;
    // Captured by reference, so assigning to scheme further down changes what the resolver answers
    // without installing it again.
    NoteStyle::setSchemeResolver([&scheme] { return scheme; });
    // With an empty generated text the whole of "mine" is the user's, which gives the single
    // format run asserted next.
    const NoteStyle::Styled styled = NoteStyle::cachedAttributed(QString(), QStringLiteral("mine"));
    ASSERT_EQ(styled.formats().size(), 1);
    EXPECT_EQ(styled.formats().first().format.foreground().color(), NoteStyle::userColor(Theme::Scheme::light));
    scheme = Theme::Scheme::dark;
    // The same pair is asked for again with no clearing in between. If the colour were stored with
    // the entry, the light one would come back here.
    EXPECT_EQ(NoteStyle::cachedAttributed(QString(), QStringLiteral("mine")).formats().first().format.foreground().color(),
              NoteStyle::userColor(Theme::Scheme::dark));
}

TEST_F(NoteStyleTest, StyledTextColoursExactlyTheUsersRuns)
{
    struct Case {
        const char *base;
        const char *text;
        const char *user; // the user's runs, each followed by "|" (white space between
                          // words matches the generated text's)
    };
    // Rows with two runs in a sentence show that generated words between them stay uncoloured: in
    // the launch row the added name and the emoji are separate ranges, with "about the launch"
    // between them left out.
    const Case cases[] = {
        {"Agenda: budget review", "Agenda: budget review", ""},
        {"", "x y", "x y|"},
        {"", "", ""},
        {"Agenda: budget review", "Agenda: budget review and hiring", "and hiring|"},
        {"Ask about the launch", "Ask 민지 about the launch 🚀", "민지|🚀|"},
        {"line one\nline two", "line one\nmy line\nline two", "my|line|"},
    };
    for (const Case &c : cases) {
        const QString base = QString::fromUtf8(c.base);
        const QString text = QString::fromUtf8(c.text);
        const NoteStyle::Styled styled = NoteStyle::cachedAttributed(base, text);
        SCOPED_TRACE(c.text);
        // Nothing is added or dropped between the runs.
        EXPECT_EQ(styled.text, text);
        EXPECT_EQ(userText(styled), QString::fromUtf8(c.user));
        // Every format run is the user colour over a user range, nothing else.
        const auto formats = styled.formats();
        // Stops the test on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(formats.size(), styled.userRanges.size());
        for (int i = 0; i < formats.size(); ++i) {
            EXPECT_EQ(formats[i].start, styled.userRanges[i].start);
            EXPECT_EQ(formats[i].length, styled.userRanges[i].length);
            // One property means that the foreground is all the format sets. A weight or
            // background added to the style would raise the count and fail here.
            EXPECT_EQ(formats[i].format.properties().size(), 1);
            // Called without a scheme, userColor gives the colour of the current one, so this
            // check holds in light and in dark.
            EXPECT_EQ(formats[i].format.foreground().color(), NoteStyle::userColor());
        }
    }
}

TEST_F(NoteStyleTest, CacheKeepsFortyOnePairsAndEmptiesWholeOnTheFortySecond)
{
    const QString base = QStringLiteral("generated");
    // Indices 0 to 40 make 41 different pairs over one base, which is the most the cache holds.
    for (int i = 0; i < 41; ++i)
        NoteStyle::cachedAttributed(base, QStringLiteral("edit %1").arg(i));
    EXPECT_EQ(NoteStyle::cacheCount(), 41);
    // A pair already held is served without growing the cache.
    EXPECT_EQ(NoteStyle::cachedAttributed(base, QStringLiteral("edit 7")).text, QStringLiteral("edit 7"));
    EXPECT_EQ(NoteStyle::cacheCount(), 41);
    // The 42nd distinct pair. A count of 1 afterwards means that all 41 older entries went at once
    // and just the new one is held; dropping the oldest alone would have left 41.
    NoteStyle::cachedAttributed(base, QStringLiteral("edit 41"));
    EXPECT_EQ(NoteStyle::cacheCount(), 1);
}

TEST_F(NoteStyleTest, PairsThatLookAlikeNeverShareAnEntry)
{
    // Same lengths, different words: each pair gets its own styled text.
    EXPECT_EQ(NoteStyle::cachedAttributed(QStringLiteral("ab"), QStringLiteral("cd")).text, QStringLiteral("cd"));
    EXPECT_EQ(NoteStyle::cachedAttributed(QStringLiteral("ab"), QStringLiteral("ce")).text, QStringLiteral("ce"));
    // The first pair with its two texts swapped. A key that ignored which text is the base would
    // hand back "cd" here.
    EXPECT_EQ(NoteStyle::cachedAttributed(QStringLiteral("cd"), QStringLiteral("ab")).text, QStringLiteral("ab"));
    EXPECT_EQ(NoteStyle::cacheCount(), 3);
}

TEST(NoteDocumentText, UserRangesAreUtf16DocumentPositions)
{
    // An emoji is two UTF-16 units, a decomposed Hangul syllable three
    // code points; the ranges count units, as a document does.
    const QString decomposed = QString::fromUtf8("\u1112\u1161\u11AB");
    // Counted in units, the emoji and its space take 0 to 2, the decomposed syllable 3 to 5, the
    // line break 6 and the "x" 7. That gives the ranges {3, 3} and {7, 1}; counting code points
    // would start the first range at 2.
    const std::vector<NoteDiff::Segment> segments = {
        {QString::fromUtf8("😀 "), false},
        {decomposed, true},
        {QStringLiteral("\n"), false},
        {QStringLiteral("x"), true},
    };
    EXPECT_EQ(NoteDocumentText::userRanges(segments), (QList<Range>{{3, 3}, {7, 1}}));
    // One unit for the letter and two for the emoji, so the end lies at 3, not at 2.
    EXPECT_EQ(NoteDocumentText::endPosition(QString::fromUtf8("a😀")), 3);
}

TEST(NoteDocumentText, LineBreaksRoundTripThroughADocument)
{
    struct Case {
        QString in;
        QString document;
    };
    const Case cases[] = {
        {QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\r\nb\rc"), QStringLiteral("a\nb\nc")},
        // Kept as typed: no-break space and line separator.
        {QStringLiteral("a\u00A0b\u2028c"), QStringLiteral("a\u00A0b\u2028c")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NoteDocumentText::toDocument(c.in), c.document);
        QString raw = c.document;
        // QTextDocument marks the end of a block with U+2029 in its raw text. Putting it in place
        // of the line feeds imitates what such a document would hand back.
        raw.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
        EXPECT_EQ(NoteDocumentText::fromDocument(raw), c.document);
    }
}

TEST(NoteDocumentText, RangesFollowAnEditAndTypedTextIsTheUsers)
{
    struct Case {
        const char *name;
        QList<Range> before;
        // The same three numbers, in the same order, as QTextDocument::contentsChange reports for
        // an edit.
        int position, removed, added;
        QList<Range> after;
    };
    // Deleting 8 units at 2 from {0, 4} and {8, 4} leaves 0 to 1 of the first and 10 to 11 of the
    // second. The latter moves back to 2 and 3, so the pieces touch and become one range {0, 4}.
    // For a replacement the removed text goes first: 4 units out and 2 in at 3 leave {3, 2}.
    const Case cases[] = {
        {"typing before a range moves it", {{10, 3}}, 2, 0, 4, {{2, 4}, {14, 3}}},
        {"typing after a range leaves it", {{0, 3}}, 8, 0, 1, {{0, 3}, {8, 1}}},
        {"typing at a range's end extends it", {{0, 3}}, 3, 0, 2, {{0, 5}}},
        {"typing inside a range grows it", {{4, 6}}, 6, 0, 2, {{4, 8}}},
        {"deleting inside a range shrinks it", {{4, 6}}, 5, 2, 0, {{4, 4}}},
        {"deleting across two ranges joins what is left", {{0, 4}, {8, 4}}, 2, 8, 0, {{0, 4}}},
        {"deleting generated text moves later ranges", {{10, 2}}, 0, 5, 0, {{5, 2}}},
        {"replacing a generated word with typing", {}, 3, 4, 2, {{3, 2}}},
        {"nothing to move", {}, 0, 0, 0, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NoteDocumentText::afterEdit(c.before, c.position, c.removed, c.added), c.after) << c.name;
    }
}

TEST(NoteDocumentText, ChangedSpansAreWhereTheUserColourComesOrGoes)
{
    using R = NoteDocumentText::Range;
    struct Case {
        const char *name;
        QList<R> before;
        QList<R> after;
        QList<R> changed;
    };
    // The result covers the positions that lie in exactly one of the two lists. Moving {4, 3} to
    // {5, 3} turns 4 to 6 into 5 to 7, so just 4 and 7 change; merging {0, 2} and {4, 2} into {0,
    // 6} changes the gap at 2 and 3.
    const Case cases[] = {
        {"no change", {{2, 3}, {10, 4}}, {{2, 3}, {10, 4}}, {}},
        {"a new run", {{2, 3}}, {{2, 3}, {8, 2}}, {{8, 2}}},
        {"a run gone", {{2, 3}, {8, 2}}, {{8, 2}}, {{2, 3}}},
        {"a run grown at both ends", {{4, 2}}, {{3, 5}}, {{3, 1}, {6, 2}}},
        {"a run moved by one", {{4, 3}}, {{5, 3}}, {{4, 1}, {7, 1}}},
        {"two runs merged", {{0, 2}, {4, 2}}, {{0, 6}}, {{2, 2}}},
        {"everything to nothing", {{0, 100}}, {}, {{0, 100}}},
        {"nothing to everything", {}, {{0, 100}}, {{0, 100}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NoteDocumentText::changedSpans(c.before, c.after), c.changed) << c.name;
}

TEST(EditableNoteContent, LongNoteByCharactersOrLineBreaks)
{
    struct Case {
        QString text;
        int lines;
        bool isLong;
    };
    // Either rule is enough to make a note long. The character rows fit a limit of 38 for each
    // allowed line: 5 lines take 190, and 39 are too many for one. By line breaks, five of them
    // are too many for 5 lines and four are not. The family emoji is 11 UTF-16 units but one
    // character, so 190 of them still fit.
    const Case cases[] = {
        {QString(191, QLatin1Char('a')), 5, true},
        {QString(190, QLatin1Char('a')), 5, false},
        {QStringLiteral("a\nb\nc\nd\ne\nf"), 5, true},
        {QStringLiteral("a\nb\nc\nd\ne"), 5, false},
        // Characters, not UTF-16 units: 100 emoji are 200 units.
        {QString::fromUtf8("😀").repeated(100), 5, false},
        {QString::fromUtf8("한").repeated(191), 5, true},
        {QString(39, QLatin1Char('a')), 1, true},
        // A long text is judged without reading it all, and as exactly.
        {QString(100'000, QLatin1Char('a')), 5, true},
        {QString::fromUtf8("👩‍👩‍👧‍👦").repeated(190), 5, false},
        {QString::fromUtf8("👩‍👩‍👧‍👦").repeated(191), 5, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditableNoteContent::isLong(c.text, c.lines), c.isLong) << c.text.left(20).toStdString();
}

TEST(EditableNoteContent, PresentationAndDisplayedText)
{
    NoteEdit edit;
    edit.text = QStringLiteral("mine");
    EXPECT_EQ(EditableNoteContent::displayed(QStringLiteral("base"), std::nullopt), QStringLiteral("base"));
    EXPECT_EQ(EditableNoteContent::displayed(QStringLiteral("base"), edit), QStringLiteral("mine"));
    using P = EditableNoteContent::Presentation;
    // Editing wins over an empty text: a user who has deleted everything keeps the editor and does
    // not drop back to the placeholder.
    EXPECT_EQ(EditableNoteContent::presentation(true, QString()), P::editor);
    EXPECT_EQ(EditableNoteContent::presentation(false, QString()), P::placeholder);
    EXPECT_EQ(EditableNoteContent::presentation(false, QStringLiteral("x")), P::note);
}

TEST(TextEditingKey, TrueWhileAnyContributorEditsAndForgetsTheGone)
{
    TextEditingKey key;
    QList<bool> heard;
    // Connected before the first contribution, so heard records each change from the start.
    QObject::connect(&key, &TextEditingKey::changed, [&heard](bool value) { heard.append(value); });
    QObject first;
    // On the heap, so that it can be destroyed while the key is still alive.
    auto *second = new QObject;
    key.contribute(&first, true);
    key.contribute(second, true);
    // Repeating a contribution must not count it twice. The single false that follows withdraws
    // first completely, and the value stays true because of second alone.
    key.contribute(&first, true);
    key.contribute(&first, false);
    EXPECT_TRUE(key.value());
    // A note removed while editing no longer holds the key.
    delete second;
    EXPECT_FALSE(key.value());
    key.contribute(&first, false);
    // Six events, two signals: the key reports when the combined value flips, not when a
    // contributor comes, goes or repeats itself.
    EXPECT_EQ(heard, (QList<bool>{true, false}));
}

// A long note is drawn unshaped only when none of its characters needs
// shaping: one word of a joining or reordering script keeps shaping on.
TEST(NoteStyle, LongNotesAreUnshapedOnlyInScriptsThatAllowIt)
{
    const auto unshaped = [](const QFont &font) { return (font.styleStrategy() & QFont::PreferNoShaping) != 0; };
    // Repeats the sample until the text reaches the length limit, so that the script alone decides
    // the result. The added space guarantees that the loop ends even for an empty sample.
    const auto longNote = [](const QString &sample) {
        QString text;
        while (text.size() < NoteStyle::unshapedLength)
            text += sample + QLatin1Char(' ');
        return text;
    };
    const QString latin = QStringLiteral("Budget review, naïve café. ");
    struct Case {
        const char *name;
        QString text;
        bool unshaped;
    };
    // The first row is one unit short of the limit and keeps shaping although its letters don't
    // need it. In the mixed row the Arabic word stands at the very end, so a check that looked at
    // just the beginning of the text would fail.
    const Case cases[] = {
        {"short Latin", QString(NoteStyle::unshapedLength - 1, u'a'), false},
        {"Latin", longNote(latin), true},
        {"Greek and Cyrillic", longNote(QStringLiteral("Προϋπολογισμός бюджет")), true},
        {"Hangul", longNote(QStringLiteral("목표: 3분기 채용 계획 합의.")), true},
        {"Han and kana", longNote(QStringLiteral("予算の見直し 预算审查")), true},
        {"emoji", longNote(QStringLiteral("Launch 🎉")), true},
        {"Arabic", longNote(QStringLiteral("مراجعة الميزانية")), false},
        {"one Arabic word in Latin", longNote(latin) + QStringLiteral("الميزانية"), false},
        {"Hebrew", longNote(QStringLiteral("סקירת תקציב")), false},
        {"Syriac", longNote(QStringLiteral("ܫܠܡܐ")), false},
        {"Thaana", longNote(QStringLiteral("ބަޖެޓް")), false},
        {"N'Ko", longNote(QStringLiteral("ߒߞߏ")), false},
        {"Devanagari", longNote(QStringLiteral("बजट समीक्षा")), false},
        {"Tamil", longNote(QStringLiteral("வரவு செலவு")), false},
        {"Thai", longNote(QStringLiteral("ทบทวนงบประมาณ")), false},
        {"Lao", longNote(QStringLiteral("ງົບປະມານ")), false},
        {"Tibetan", longNote(QStringLiteral("བོད་ཡིག")), false},
        {"Myanmar", longNote(QStringLiteral("ဘတ်ဂျက်")), false},
        {"Khmer", longNote(QStringLiteral("ថវិកា")), false},
        {"Mongolian", longNote(QStringLiteral("ᠮᠣᠩᠭᠣᠯ")), false},
        // Outside the first plane, written as surrogate pairs.
        {"Adlam", longNote(QStringLiteral("𞤀𞤣𞤤𞤢𞤥")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteStyle::drawnUnshaped(c.text), c.unshaped);
        // The font must follow the same decision as drawnUnshaped, or a note would be drawn
        // differently from what that function reports.
        EXPECT_EQ(unshaped(NoteStyle::noteFont(QFont(), c.text)), c.unshaped);
    }
}
