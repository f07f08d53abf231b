/*
 * Breaks a query into search terms, then ranks documents against them and shapes the results for
 * display and for the answer prompt. Ranking marks which terms each body contains, groups the
 * documents by meeting, scores the groups and builds one hit from each. Groups hold indexes into
 * the candidate list, so the same list must be passed to scoring and to hit building. Terms are
 * lower case and are compared with lowered text. Cuts and offsets are counted in grapheme
 * clusters, called characters here, and turned into UTF-16 positions only when slicing.
 */
#include "Services/Search/SearchQuery.h"

#include "Models/ContextQuery.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Korean question endings: a Hangul word ending with one of these is a question, not a topic.
const QStringList &questionEndings()
{
    // These are compared with the end of the token before any particle is stripped, and a match
    // drops the whole token, so the order of this list does not matter.
    static const QStringList endings = {
        QStringLiteral("했지"), QStringLiteral("했나"), QStringLiteral("했어"), QStringLiteral("했니"),
        QStringLiteral("했었"), QStringLiteral("했는"), QStringLiteral("했던"), QStringLiteral("했다"),
        QStringLiteral("하기로"), QStringLiteral("할까"), QStringLiteral("해야"), QStringLiteral("하나요"),
        QStringLiteral("한다"), QStringLiteral("합니다"), QStringLiteral("었지"), QStringLiteral("았지"),
        QStringLiteral("였지"), QStringLiteral("었나"), QStringLiteral("았나"), QStringLiteral("인가"),
        QStringLiteral("인지"), QStringLiteral("나요"), QStringLiteral("까요"), QStringLiteral("니까"),
        QStringLiteral("는지"), QStringLiteral("을까"), QStringLiteral("ㄹ까"), QStringLiteral("되나"),
        QStringLiteral("됐지"), QStringLiteral("됐나"), QStringLiteral("있나"), QStringLiteral("없나"),
    };
    return endings;
}

// Korean particles, tried in this order (longer forms first where one ends another).
const QStringList &particles()
{
    static const QStringList list = {
        QStringLiteral("에서는"), QStringLiteral("에서도"), QStringLiteral("으로는"), QStringLiteral("이랑"),
        QStringLiteral("에서"), QStringLiteral("에게"), QStringLiteral("한테"), QStringLiteral("까지"),
        QStringLiteral("부터"), QStringLiteral("으로"), QStringLiteral("이나"), QStringLiteral("처럼"),
        QStringLiteral("하고"), QStringLiteral("와"), QStringLiteral("과"), QStringLiteral("은"),
        QStringLiteral("는"), QStringLiteral("이"), QStringLiteral("가"), QStringLiteral("을"),
        QStringLiteral("를"), QStringLiteral("의"), QStringLiteral("에"), QStringLiteral("로"),
        QStringLiteral("도"), QStringLiteral("랑"), QStringLiteral("만"),
    };
    return list;
}

// The index must lie inside the text. A surrogate without its partner is returned as its bare code
// unit.
char32_t scalarAt(const QString &text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    return c.unicode();
}

// The positions where grapheme clusters start, followed by the text's length.
std::vector<qsizetype> boundaries(const QString &text)
{
    // A text of n characters gives n + 1 entries, so an empty text gives just {0} and counts as
    // zero characters.
    std::vector<qsizetype> bounds{0};
    if (text.isEmpty())
        return bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position;
    // The finder starts at position 0 and reports the boundaries after it, so the leading 0 is not
    // added twice.
    while ((position = finder.toNextBoundary()) != -1)
        bounds.push_back(position);
    // Callers read the entry after a character's start as its end, so the last entry has to be the
    // text's length.
    if (bounds.back() != text.size())
        bounds.push_back(text.size());
    return bounds;
}

qsizetype characterCount(const QString &text) { return static_cast<qsizetype>(boundaries(text).size()) - 1; }

// Looks at precomposed syllables only; a token of lone jamo is not handled as a Korean word.
bool containsHangulSyllable(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
            return true;
    return false;
}

bool hasScalarAboveCJKStart(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (scalarAt(text, i) > 0x2E80)
            return true;
    return false;
}

// Keeping "-", "." and "@" inside words leaves "v2.1" or a mail address as one piece.
bool isWordCharacter(char32_t scalar)
{
    return QChar::isLetter(scalar) || QChar::isNumber(scalar) || scalar == U'-' || scalar == U'.' || scalar == U'@';
}

// Swift-like "white space": space separators and tab, no line breaks.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }
bool isBlankOrBreak(QChar c) { return c.isSpace(); }

// The second loop stops at `from`, so a text made up wholly of stripped characters gives an empty
// string.
QString trimmedWith(const QString &text, bool (*strip)(QChar))
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && strip(text.at(from)))
        ++from;
    while (to > from && strip(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString trimBlanks(const QString &text) { return trimmedWith(text, isBlank); }
QString trimAll(const QString &text) { return trimmedWith(text, isBlankOrBreak); }

// Only the edges are cleaned: "-v2.1." becomes "v2.1", and "..." becomes empty, which the caller
// skips.
QString stripDashesAndDots(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto edge = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('.'); };
    while (from < to && edge(text.at(from)))
        ++from;
    while (to > from && edge(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// Removes the first particle (in table order) that the token ends with and that leaves two characters or more.
bool stripOneParticle(QString &token)
{
    const qsizetype length = characterCount(token);
    for (const QString &particle : particles()) {
        // The size test leaves two characters or more. "회의에서는" has 5 and the particle "에서는" has 3,
        // so 3 + 1 < 5 holds and "회의" remains. "회의" itself ends in "의", but 1 + 1 < 2 fails and it
        // stays whole.
        if (token.endsWith(particle) && characterCount(particle) + 1 < length) {
            token.chop(particle.size());
            return true;
        }
    }
    return false;
}

// A text cut by characters.
struct Characters {
    // The parameter has been moved from when `bounds` is built, hence `this->text`. This relies on
    // `text` being declared before `bounds`, as members are initialised in declaration order.
    explicit Characters(QString text) : text(std::move(text)), bounds(boundaries(this->text)) {}
    qsizetype count() const { return static_cast<qsizetype>(bounds.size()) - 1; }
    QString slice(qsizetype from, qsizetype to) const
    {
        // Clamping `to` against the clamped `from` makes a reversed or overlong range give an
        // empty or shortened slice instead of a read past `bounds`.
        from = std::clamp<qsizetype>(from, 0, count());
        to = std::clamp<qsizetype>(to, from, count());
        return text.mid(bounds[from], bounds[to] - bounds[from]);
    }
    // The index of the character holding the UTF-16 position.
    qsizetype characterAt(qsizetype position) const
    {
        // Finds the first boundary beyond the position and steps back one. With bounds {0, 2, 3},
        // position 1 gives character 0 and position 2 gives character 1.
        const auto it = std::upper_bound(bounds.begin(), bounds.end(), position);
        return std::max<qsizetype>(0, static_cast<qsizetype>(it - bounds.begin()) - 1);
    }

    QString text;
    std::vector<qsizetype> bounds;
};

// The first term, in term order, that the lower-cased text contains, with its character offset there.
std::optional<qsizetype> firstMatch(const QString &lowered, const QStringList &terms)
{
    // Term order wins over position: an earlier term found late in the text is preferred to a
    // later term found near its start.
    for (const QString &term : terms) {
        const qsizetype position = lowered.indexOf(term);
        // Counting in characters lets callers apply the offset to the text before lowering, since
        // lower-casing can change the UTF-16 length, as with "İ".
        if (position >= 0)
            return Characters(lowered).characterAt(position);
    }
    return std::nullopt;
}

const QString ellipsis = QStringLiteral("…");

// Sets which document of a group is shown first: it orders the hit's kinds, the choice of snippet
// and the context entries.
int kindOrder(SearchIndex::Kind kind)
{
    switch (kind) {
    case SearchIndex::Kind::note:
        return 0;
    case SearchIndex::Kind::prep:
        return 1;
    case SearchIndex::Kind::brief:
        return 2;
    case SearchIndex::Kind::meeting:
        return 3;
    }
    return 3;
}

} // namespace

namespace SearchQuery {

const QSet<QString> &questionWords()
{
    // Compared with the whole token after particles are stripped, so "내용을" is dropped as "내용".
    // Unlike the general stopwords, these are dropped from a one-word query too.
    static const QSet<QString> words = {
        QStringLiteral("what"), QStringLiteral("when"), QStringLiteral("who"), QStringLiteral("where"),
        QStringLiteral("why"), QStringLiteral("how"), QStringLiteral("did"), QStringLiteral("does"),
        QStringLiteral("do"), QStringLiteral("is"), QStringLiteral("are"), QStringLiteral("was"),
        QStringLiteral("we"), QStringLiteral("i"), QStringLiteral("me"), QStringLiteral("about"),
        QStringLiteral("last"), QStringLiteral("any"), QStringLiteral("뭐"), QStringLiteral("무엇"),
        QStringLiteral("무슨"), QStringLiteral("언제"), QStringLiteral("누구"), QStringLiteral("누가"),
        QStringLiteral("어디"), QStringLiteral("왜"), QStringLiteral("어떻게"), QStringLiteral("했지"),
        QStringLiteral("했나"), QStringLiteral("했어"), QStringLiteral("했었지"), QStringLiteral("있었지"),
        QStringLiteral("있나"), QStringLiteral("알려줘"), QStringLiteral("정리"), QStringLiteral("요약"),
        QStringLiteral("관련"), QStringLiteral("내용"), QStringLiteral("얘기"), QStringLiteral("이야기"),
        QStringLiteral("지난"),
    };
    return words;
}

QStringList terms(const QString &query)
{
    const QString lower = query.toLower();

    // Pieces: runs of characters that are letters, numbers, "-", "." or "@".
    QStringList pieces;
    {
        // Walks whole characters, and the first scalar of each decides for all of it, so a
        // combining mark stays with its letter.
        const std::vector<qsizetype> bounds = boundaries(lower);
        QString current;
        for (size_t i = 0; i + 1 < bounds.size(); ++i) {
            const qsizetype from = bounds[i];
            const qsizetype to = bounds[i + 1];
            if (isWordCharacter(scalarAt(lower, from))) {
                current += QStringView(lower).mid(from, to - from);
            } else if (!current.isEmpty()) {
                pieces << current;
                current.clear();
            }
        }
        if (!current.isEmpty())
            pieces << current;
    }

    // Counted before any filtering. A query of one word that is also a general stopword still
    // searches for that word, while the same word among others is dropped.
    const bool onePiece = pieces.size() == 1;
    const QSet<QString> &stopwords = ContextQuery::stopwords();
    QStringList result;
    for (const QString &piece : pieces) {
        QString token = stripDashesAndDots(piece);
        if (token.isEmpty())
            continue;
        // The question test must come before stripping, which could remove part of an ending.
        if (containsHangulSyllable(token)) {
            const bool question = std::any_of(questionEndings().begin(), questionEndings().end(),
                                              [&](const QString &ending) { return token.endsWith(ending); });
            if (question)
                continue;
            // A second pass handles stacked particles: "팀장님에게만" loses "만", then "에게", leaving
            // "팀장님".
            if (stripOneParticle(token))
                stripOneParticle(token);
        }
        if (questionWords().contains(token))
            continue;
        if (!onePiece && stopwords.contains(token))
            continue;
        // Drops a lone Latin letter or digit, such as the "s" left over from "kim's", but keeps a
        // single Han or Hangul character, which can be a word by itself.
        if (characterCount(token) == 1 && !hasScalarAboveCJKStart(token))
            continue;
        // A repeated word keeps its first place, which matters because snippets are centred on the
        // first term that matches.
        if (!result.contains(token))
            result << token;
        // The eighth term is the last: later words could only be dropped,
        // and checking each against the terms so far is what they would cost.
        if (result.size() == maxTerms)
            break;
    }
    return result;
}

std::optional<QString> snippetText(const QString &text, const QStringList &terms)
{
    QString flat = text;
    // Done before matching, so the match offset and the slices below refer to the same flattened
    // text.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const auto match = firstMatch(flat.toLower(), terms);
    // An absent result, unlike an empty one, tells the caller to try the next document.
    if (!match)
        return std::nullopt;
    const Characters characters(flat);
    const qsizetype count = characters.count();
    // The window starts 40 characters before the match and is 120 long. A match at 100 shows 60 to
    // 180 with an ellipsis in front, and one behind if the text goes on; a match at 10 starts at
    // 0.
    const qsizetype start = std::min(std::max<qsizetype>(0, *match - 40), count);
    const qsizetype end = std::min(start + 120, count);
    QString out;
    if (start > 0)
        out += ellipsis;
    out += trimBlanks(characters.slice(start, end));
    if (start + 120 < count)
        out += ellipsis;
    return out;
}

QString contextText(const QString &text, const QStringList &terms, int limit)
{
    const Characters characters(text);
    const qsizetype count = characters.count();
    if (count <= limit)
        return text;
    const auto match = firstMatch(text.toLower(), terms);
    // A match up to `limit` - 150 is left to the plain head cut, which then still shows at least
    // 150 characters from the match onward.
    if (match && *match > limit - 150) {
        // A third of the window goes before the match, unless that would run past the end. With
        // limit 700 and 2000 characters, a match at 900 gives 667 to 1367. A match at 1900 would
        // start at 1667, so the start is held at 1300 to fill the window.
        const qsizetype start =
            std::min(std::max<qsizetype>(0, count - limit), std::max<qsizetype>(0, *match - limit / 3));
        const qsizetype end = std::min(start + limit, count);
        QString out = ellipsis + trimAll(characters.slice(start, end));
        if (start + limit < count)
            out += ellipsis;
        return out;
    }
    return trimAll(characters.slice(0, limit)) + ellipsis;
}

QString label(SearchIndex::Kind kind)
{
    switch (kind) {
    case SearchIndex::Kind::meeting:
        // The literals stand directly in the translate calls so that Qt's lupdate tool can collect
        // them.
        return QCoreApplication::translate("SearchQuery", "Meeting");
    case SearchIndex::Kind::prep:
        return QCoreApplication::translate("SearchQuery", "Prep note");
    case SearchIndex::Kind::note:
        return QCoreApplication::translate("SearchQuery", "Your note");
    case SearchIndex::Kind::brief:
        return QCoreApplication::translate("SearchQuery", "Daily briefing");
    }
    return {};
}

// Bit i stands for terms[i], so the same term list must be used when the bits are read. The loop
// ends at 32, the width of the result, because a larger shift would be undefined.
quint32 termsIn(const QString &lowered, const QStringList &terms)
{
    quint32 bits = 0;
    for (qsizetype i = 0; i < terms.size() && i < 32; ++i)
        if (lowered.contains(terms[i]))
            bits |= 1u << i;
    return bits;
}

std::vector<RankedGroup> rankGroups(const std::vector<Candidate> &candidates, const QStringList &terms, int limit,
                                    const QDateTime &now)
{
    // Groups by meeting (or by document without one), in order of first appearance.
    std::vector<RankedGroup> groups;
    // Separate maps keep a meeting id and a document id apart even if the two strings are equal.
    QHash<QString, size_t> byMeeting;
    QHash<QString, size_t> byDocument;
    for (qsizetype i = 0; i < static_cast<qsizetype>(candidates.size()); ++i) {
        const SearchIndex::Doc &doc = candidates[i].doc;
        QHash<QString, size_t> &keys = doc.meetingID ? byMeeting : byDocument;
        const QString &key = doc.meetingID ? *doc.meetingID : doc.id;
        const auto found = keys.constFind(key);
        if (found == keys.constEnd()) {
            // The size before the append is the index of the group added next. An index stays
            // valid when the vector grows, where a pointer would not.
            keys.insert(key, groups.size());
            groups.push_back(RankedGroup{{i}, {}, 0});
        } else {
            groups[*found].members.push_back(i);
        }
    }

    std::vector<RankedGroup> scored;
    scored.reserve(groups.size());
    for (RankedGroup &group : groups) {
        // The title comes from the first meeting document, or from the first member when the group
        // has none.
        const SearchIndex::Doc *titled = &candidates[group.members.front()].doc;
        for (const qsizetype member : group.members) {
            if (candidates[member].doc.kind == SearchIndex::Kind::meeting) {
                titled = &candidates[member].doc;
                break;
            }
        }
        group.title = titled->title;
        const QString title = group.title.toLower();
        QStringList peopleParts;
        for (const qsizetype member : group.members)
            peopleParts << candidates[member].doc.people;
        const QString people = peopleParts.join(QLatin1Char(' ')).toLower();

        double score = 0;
        int matched = 0;
        // A title match gives 3 and a people match 2, once per term for the group. Body matches
        // add up over the documents, 1.5 for a note and 1 for other kinds.
        for (qsizetype t = 0; t < terms.size(); ++t) {
            const QString &term = terms[t];
            bool hit = false;
            if (title.contains(term)) {
                score += 3;
                hit = true;
            }
            if (people.contains(term)) {
                score += 2;
                hit = true;
            }
            for (const qsizetype member : group.members) {
                const Candidate &candidate = candidates[member];
                // The test for 32 comes first to keep the shift defined; later terms can score by
                // title and people only.
                if (t < 32 && (candidate.bodyTerms & (1u << t))) {
                    score += candidate.doc.kind == SearchIndex::Kind::note ? 1.5 : 1;
                    hit = true;
                }
            }
            if (hit)
                ++matched;
        }
        // Dropped before the date bonus is added, so being recent cannot bring in a group that
        // matches nothing. An empty term list therefore gives no groups.
        if (matched == 0)
            continue;
        // Matching more distinct terms outweighs one term found in several places. One term in the
        // title and another in a note give 3 + 1.5 + 20 = 24.5; a single term in title, people and
        // one meeting body gives 3 + 2 + 1 + 10 = 16.
        score += 10.0 * matched;
        const QDateTime &at = candidates[group.members.front()].doc.at;
        // The absolute distance treats past and coming dates alike.
        const double days = std::abs(static_cast<double>(at.msecsTo(now))) / 1000.0 / 86400.0;
        // The bonus halves every 60 days: 3 at the present moment, 1.5 after 60 days, 0.75 after
        // 120.
        score += 3.0 * std::exp2(-days / 60.0);
        group.score = score;
        scored.push_back(std::move(group));
    }

    // Equal scores go to the later date; if that is equal too, the stable sort keeps the order of
    // first appearance.
    std::stable_sort(scored.begin(), scored.end(), [&](const RankedGroup &a, const RankedGroup &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return candidates[a.members.front()].doc.at > candidates[b.members.front()].doc.at;
    });
    // A negative limit becomes 0 before the cast, which would otherwise turn it into a huge size.
    scored.resize(std::min(scored.size(), static_cast<size_t>(std::max(0, limit))));
    return scored;
}

SearchIndex::Hit hit(const RankedGroup &group, const std::vector<Candidate> &candidates, const QStringList &terms)
{
    // The ids and the date come from the first candidate of the group, the same one whose date was
    // scored, while the title may come from another member.
    const SearchIndex::Doc &first = candidates[group.members.front()].doc;
    std::vector<const SearchIndex::Doc *> ordered;
    ordered.reserve(group.members.size());
    for (const qsizetype member : group.members)
        ordered.push_back(&candidates[member].doc);
    // Stable, so documents of one kind keep their candidate order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const SearchIndex::Doc *a, const SearchIndex::Doc *b) {
        return kindOrder(a->kind) < kindOrder(b->kind);
    });

    SearchIndex::Hit hit;
    hit.docID = first.id;
    hit.meetingID = first.meetingID;
    hit.title = group.title;
    hit.at = first.at;
    hit.score = group.score;
    for (const SearchIndex::Doc *doc : ordered)
        if (!hit.kinds.contains(doc->kind))
            hit.kinds << doc->kind;

    // The first document in display order whose body has a term supplies the snippet, so a
    // matching note is quoted before a matching meeting.
    std::optional<QString> snippet;
    for (const SearchIndex::Doc *doc : ordered) {
        snippet = snippetText(doc->body, terms);
        if (snippet)
            break;
    }
    // A group can match by title or people alone. The snippet is then the start of the first body
    // that is not blank, or an empty string if there is none.
    if (!snippet) {
        snippet = QString();
        for (const SearchIndex::Doc *doc : ordered) {
            const QString body = trimAll(doc->body);
            if (body.isEmpty())
                continue;
            const Characters characters(body);
            snippet = characters.count() > 120 ? trimAll(characters.slice(0, 120)) + ellipsis : body;
            break;
        }
    }
    hit.snippet = *snippet;

    QStringList entries;
    // Each document gets its own entry, with its own limit of 700 characters, so the context grows
    // with the size of the group. An empty body still leaves its label.
    for (const SearchIndex::Doc *doc : ordered)
        entries << label(doc->kind) + QStringLiteral(": ") + contextText(doc->body, terms, 700);
    hit.context = entries.join(QLatin1Char('\n'));
    return hit;
}

QList<SearchIndex::Hit> rank(const QList<SearchIndex::Doc> &docs, const QStringList &terms, int limit,
                             const QDateTime &now)
{
    std::vector<Candidate> candidates;
    candidates.reserve(docs.size());
    // Each body is lowered and searched once here; scoring then reads only the bits.
    for (const SearchIndex::Doc &doc : docs)
        candidates.push_back(Candidate{doc, termsIn(doc.body.toLower(), terms)});
    QList<SearchIndex::Hit> hits;
    for (const RankedGroup &group : rankGroups(candidates, terms, limit, now))
        hits << hit(group, candidates, terms);
    return hits;
}

} // namespace SearchQuery
