#pragma once

#include "Services/Search/SearchIndex.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the user typed, turned into search terms, and the index's candidate
// documents turned into ranked hits, one per meeting. Pure functions that hold
// no state and may run on any thread. Queries mix English and Korean: English
// question words and Korean question endings are dropped, Korean particles are
// stripped from word ends, and single-character terms are kept only for CJK
// text. Character counts and offsets are grapheme clusters.
namespace SearchQuery {

// At most maxTerms lower-cased, de-duplicated terms in query order.
QStringList terms(const QString &query);
inline constexpr qsizetype maxTerms = 8;

// The candidates (newest first) grouped by meeting, scored and ordered; at most `limit` hits.
QList<SearchIndex::Hit> rank(const QList<SearchIndex::Doc> &docs, const QStringList &terms, int limit,
                             const QDateTime &now);

// The same ranking in two steps, so that a caller holding many candidates
// loads bodies only for the groups that become hits: score every group from
// which terms each lower-cased body contains, then build the hits of the best
// groups once their documents' bodies are there.
struct Candidate {
    SearchIndex::Doc doc; // the body may be left empty until the group is chosen
    quint32 bodyTerms = 0; // bit i: the lower-cased body contains terms[i]
};
struct RankedGroup {
    std::vector<qsizetype> members; // indexes into the candidates, in candidate order
    QString title;
    double score = 0;
};
// Bit i set when the lower-cased text contains terms[i].
quint32 termsIn(const QString &lowered, const QStringList &terms);
// The best `limit` groups of the candidates (newest first), best first.
std::vector<RankedGroup> rankGroups(const std::vector<Candidate> &candidates, const QStringList &terms, int limit,
                                    const QDateTime &now);
// The hit of one ranked group; its members' bodies must be loaded.
SearchIndex::Hit hit(const RankedGroup &group, const std::vector<Candidate> &candidates, const QStringList &terms);

// One line of the text around the first term found, or none when no term occurs.
std::optional<QString> snippetText(const QString &text, const QStringList &terms);

// The text cut to about `limit` characters around the first term found.
QString contextText(const QString &text, const QStringList &terms, int limit);

// The display name of a document kind.
QString label(SearchIndex::Kind kind);

// The English question words that never make a term.
const QSet<QString> &questionWords();

} // namespace SearchQuery
