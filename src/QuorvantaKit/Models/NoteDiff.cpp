/*
 * Compares two texts as sequences of tokens and marks each token of the edited one as generated or
 * as the user's. A text is cut into grapheme clusters, these are grouped into tokens, and the
 * tokens become integers that are matched against the base. The marks are then smoothed and merged
 * into segments, from which the user's sentences are taken and carried over to a new note.
 * Positions and lengths are UTF-16 offsets into the original text throughout, so pieces are cut
 * from it unchanged.
 */
#include "Models/NoteDiff.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdint>

namespace {

enum class CharClass { word, space, other };

// Joins a surrogate pair into one code point; an unpaired surrogate is returned as its own value.
// `at` must lie inside the text.
char32_t codePointAt(const QString &text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    return c.unicode();
}

// A character is classed by the properties of its first code point: letters
// and numbers form words, white space (line breaks included) forms gaps.
CharClass classify(const QString &text, qsizetype at)
{
    const char32_t cp = codePointAt(text, at);
    if (QChar::isLetterOrNumber(cp))
        return CharClass::word;
    if (QChar::isSpace(cp))
        return CharClass::space;
    return CharClass::other;
}

struct Character {
    qsizetype start = 0;
    qsizetype length = 0;
    CharClass kind = CharClass::other;
};

// Cuts the text at grapheme boundaries without gaps or overlaps, so the lengths add up to the size
// of the text. An accent stored as a separate code point stays with its letter and cannot split a
// word.
std::vector<Character> characters(const QString &text)
{
    std::vector<Character> out;
    if (text.isEmpty())
        return out;
    out.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype end;
    while ((end = finder.toNextBoundary()) != -1) {
        if (end <= start)
            continue;
        out.push_back({start, end - start, classify(text, start)});
        start = end;
    }
    return out;
}

struct Token {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype characterCount = 0;
    bool isSpace = false;
};

// Extends the last token while the class stays the same, but never for `other`, so "Hi, you!!"
// gives "Hi", ",", " ", "you", "!" and "!".
std::vector<Token> tokenize(const QString &text)
{
    std::vector<Token> out;
    CharClass runKind = CharClass::other;
    for (const Character &c : characters(text)) {
        const bool joins = !out.empty() && c.kind != CharClass::other && c.kind == runKind;
        if (joins) {
            out.back().length += c.length;
            out.back().characterCount += 1;
        } else {
            out.push_back({c.start, c.length, 1, c.kind == CharClass::space});
        }
        runKind = c.kind;
    }
    return out;
}

bool isASCII(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Gives every distinct token (up to canonical equivalence) a small number, so
// the comparison works on integers.
class Interner {
public:
    // Numbers are given in order of first appearance, from 0. ASCII text is already in composed
    // form, so only other tokens pay for the normalization.
    int id(QStringView token)
    {
        const QString key = isASCII(token) ? token.toString()
                                           : token.toString().normalized(QString::NormalizationForm_C);
        const auto it = m_ids.constFind(key);
        if (it != m_ids.constEnd())
            return *it;
        const int next = int(m_ids.size());
        m_ids.insert(key, next);
        return next;
    }

private:
    QHash<QString, int> m_ids;
};

std::vector<int> ids(const QString &text, const std::vector<Token> &tokens, Interner &interner)
{
    std::vector<int> out;
    out.reserve(tokens.size());
    for (const Token &t : tokens)
        out.push_back(interner.id(QStringView(text).mid(t.start, t.length)));
    return out;
}

// Marks the text tokens found in the base as generated: through a longest
// common subsequence when the table stays within its bound, otherwise through
// the common front and back.
void markCommon(const std::vector<int> &b, const std::vector<int> &t, std::vector<bool> &user)
{
    const qsizetype n = qsizetype(b.size());
    const qsizetype m = qsizetype(t.size());
    // The product is formed in 64 bits, and the bound limits both time and memory: 1,200 by 1,200
    // tokens (1,440,000 pairs) still get a table, 1,300 by 1,300 (1,690,000) do not.
    if (qint64(n) * qint64(m) > NoteDiff::maxTablePairs) {
        const qsizetype shorter = std::min(n, m);
        qsizetype front = 0;
        while (front < shorter && b[front] == t[front]) {
            user[front] = false;
            ++front;
        }
        if (front < shorter) {
            // The limit `shorter - front` keeps the back from reusing tokens the front has
            // matched. With b = 1 2 1 and t = 1 1 the front takes one token, so the back may take
            // just one more.
            for (qsizetype k = 1; k <= shorter - front && b[n - k] == t[m - k]; ++k)
                user[m - k] = false;
        }
        return;
    }
    if (n == 0)
        return;

    // Cell (i, j) holds the length of the longest common subsequence of b from i on and t from j
    // on. The extra row and column stay 0 and stand for an exhausted side. Filling runs backwards
    // because a cell needs its neighbours below and to the right.
    const qsizetype width = m + 1;
    std::vector<std::int32_t> table(std::size_t((n + 1) * width), 0);
    auto at = [&](qsizetype i, qsizetype j) -> std::int32_t & { return table[std::size_t(i * width + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j) {
            at(i, j) = b[i] == t[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    // Follows the table from the front. For b = 0 1 2 and t = 0 3 2, the 0 matches, the tie at 1
    // against 3 drops the 1, then 3 is skipped as the user's and 2 matches. Text tokens left when
    // the base runs out keep their user mark.
    qsizetype i = 0;
    qsizetype j = 0;
    while (j < m && i < n) {
        if (b[i] == t[j]) {
            user[j] = false;
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i; // on a tie drop the base token: the text token may still match later
        } else {
            ++j;
        }
    }
}

// The two passes must run in this order: the first fills gaps inside a passage, the second takes
// white space off its edges. If "new" and "words" are the user's and the space between them is
// common, the space becomes the user's too; a space between a generated word and "new" ends up
// generated.
void smooth(const std::vector<Token> &tokens, std::vector<bool> &user)
{
    const qsizetype m = qsizetype(tokens.size());
    // A short common word, a punctuation mark or a gap between two of the
    // user's tokens joins the user's passage.
    for (qsizetype k = 1; k < m - 1; ++k) {
        if (!user[k] && user[k - 1] && user[k + 1] && (tokens[k].characterCount <= 3 || tokens[k].isSpace))
            user[k] = true;
    }
    // The user's passages never begin or end with white space.
    for (qsizetype k = 0; k < m; ++k) {
        // White space tokens are never adjacent, so both neighbours are already settled and
        // changing marks in place is harmless.
        if (!tokens[k].isSpace)
            continue;
        user[k] = user[k] && k > 0 && k < m - 1 && user[k - 1] && user[k + 1];
    }
}

// A mark with a combining character attached is longer than one unit and does not count.
bool isFullWidthSentenceEnd(const QString &text, const Character &c)
{
    if (c.length != 1)
        return false;
    const char16_t u = text.at(c.start).unicode();
    return u == u'\u3002' || u == u'\uFF01' || u == u'\uFF1F';
}

bool isASCIISentenceEnd(const QString &text, const Character &c)
{
    if (c.length != 1)
        return false;
    const char16_t u = text.at(c.start).unicode();
    return u == u'.' || u == u'!' || u == u'?';
}

bool isLineFeed(const QString &text, const Character &c)
{
    // "\r\n" is one character; it ends a line just like "\n".
    return text.at(c.start + c.length - 1) == QLatin1Char('\n');
}

} // namespace

namespace NoteDiff {

QStringList tokens(const QString &text)
{
    QStringList out;
    for (const Token &t : tokenize(text))
        out.append(text.mid(t.start, t.length));
    return out;
}

std::vector<Segment> segments(const QString &base, const QString &text)
{
    if (text.isEmpty())
        return {};
    if (base == text)
        return {Segment{text, false}};
    // Returned before smoothing, which would mark white space at either end as generated; without
    // a base the whole text is the user's.
    if (base.isEmpty())
        return {Segment{text, true}};

    const std::vector<Token> baseTokens = tokenize(base);
    const std::vector<Token> textTokens = tokenize(text);
    // Both texts must share one interner, as numbers from different ones cannot be compared.
    Interner interner;
    const std::vector<int> b = ids(base, baseTokens, interner);
    const std::vector<int> t = ids(text, textTokens, interner);

    // Everything starts as the user's; matching then clears the mark of common tokens.
    std::vector<bool> user(textTokens.size(), true);
    markCommon(b, t, user);
    smooth(textTokens, user);

    std::vector<Segment> out;
    qsizetype runStart = 0;
    for (std::size_t k = 0; k < textTokens.size(); ++k) {
        const bool last = k + 1 == textTokens.size();
        // A run closes at the last token or before a change of mark. `last` is tested first so
        // that k + 1 is not read past the end.
        if (last || user[k + 1] != user[k]) {
            const qsizetype runEnd = textTokens[k].start + textTokens[k].length;
            out.push_back({text.mid(runStart, runEnd - runStart), user[k]});
            runStart = runEnd;
        }
    }
    return out;
}

// Returns whole sentences, generated words included, once the user wrote enough in them. With base
// "Plan." and text "Plan. Bring ID." the first sentence has no user letters and is dropped, and
// "Bring ID." is returned.
QStringList userSentences(const QString &base, const QString &text)
{
    // Every character inherits the mark of the segment it lies in.
    std::vector<bool> userAt(std::size_t(text.size()), false);
    qsizetype offset = 0;
    for (const Segment &s : segments(base, text)) {
        if (s.isUser)
            std::fill(userAt.begin() + offset, userAt.begin() + offset + s.text.size(), true);
        offset += s.text.size();
    }

    QStringList out;
    const std::vector<Character> chars = characters(text);
    const qsizetype count = qsizetype(chars.size());
    qsizetype sentenceStart = 0;
    // Closes the sentence before character index `end`. The start moves on even when the sentence
    // is dropped, so its letters do not count towards the next one.
    auto cut = [&](qsizetype end) {
        if (sentenceStart >= end)
            return;
        int userLetters = 0;
        for (qsizetype k = sentenceStart; k < end; ++k) {
            if (chars[k].kind == CharClass::word && userAt[std::size_t(chars[k].start)])
                ++userLetters;
        }
        const qsizetype from = chars[sentenceStart].start;
        const qsizetype to = chars[end - 1].start + chars[end - 1].length;
        const QString sentence = text.mid(from, to - from).trimmed();
        if (!sentence.isEmpty() && userLetters >= 2)
            out.append(sentence);
        sentenceStart = end;
    };
    for (qsizetype i = 0; i < count; ++i) {
        const Character &c = chars[i];
        const bool isLast = i + 1 == count;
        const CharClass next = isLast ? CharClass::space : chars[i + 1].kind;
        bool ends = isLineFeed(text, c);
        // Requiring white space or the end of the text keeps "3.5" in one sentence, and in "?!"
        // leaves the cut to the second mark.
        if (!ends && isASCIISentenceEnd(text, c))
            ends = isLast || next == CharClass::space;
        // Text written in these marks puts no space after a sentence, so the
        // start of the next word ends the sentence too.
        if (!ends && isFullWidthSentenceEnd(text, c))
            ends = isLast || next == CharClass::space || next == CharClass::word;
        if (ends)
            cut(i + 1);
    }
    // Takes a remainder without an end mark; when the last character already closed a sentence,
    // this does nothing.
    cut(count);
    return out;
}

// The new text becomes the base, so a later comparison sees the carried sentences as the user's
// again. With new text "A" and sentences "x" and "y" the result is "A", an empty line, "x" and "y"
// on lines of their own.
std::optional<NoteEdit> rebase(const NoteEdit &edit, const QString &newText)
{
    const QStringList sentences = userSentences(edit.base, edit.text);
    if (sentences.isEmpty())
        return std::nullopt;
    NoteEdit carried = edit;
    carried.base = newText;
    const QString joined = sentences.join(QLatin1Char('\n'));
    carried.text = newText.isEmpty() ? joined : newText + QStringLiteral("\n\n") + joined;
    return carried;
}

} // namespace NoteDiff
