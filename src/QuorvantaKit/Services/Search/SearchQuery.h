#pragma once

#include "Services/Search/SearchIndex.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the user typed, turned into search terms, and the index's candidate
// documents turned into ranked hits, one per meeting. Pure functions that hold
// no state and may run on any thread. Queries mix English and Korean: English
// question words and Korean question endings are dropped, Korean particles are
// stripped from word ends, and single-character terms are kept only for CJK
// text. Character counts and offsets are grapheme clusters.
namespace SearchQuery {

// At most 8 lower-cased, de-duplicated terms in query order.
QStringList terms(const QString &query);

// The candidates (newest first) grouped by meeting, scored and ordered; at most `limit` hits.
QList<SearchIndex::Hit> rank(const QList<SearchIndex::Doc> &docs, const QStringList &terms, int limit,
                             const QDateTime &now);

// One line of the text around the first term found, or none when no term occurs.
std::optional<QString> snippetText(const QString &text, const QStringList &terms);

// The text cut to about `limit` characters around the first term found.
QString contextText(const QString &text, const QStringList &terms, int limit);

// The display name of a document kind.
QString label(SearchIndex::Kind kind);

// The English question words that never make a term.
const QSet<QString> &questionWords();

} // namespace SearchQuery
