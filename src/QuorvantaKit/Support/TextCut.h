#pragma once

#include <QString>

// Cutting text by user-perceived characters (grapheme clusters), never
// through the middle of one.
namespace TextCut {

// The number of grapheme clusters in the text.
qsizetype characterCount(const QString &text);
// Whether the text has more than `limit` grapheme clusters; reads about as
// far into a long text as the limit needs.
bool hasMoreCharactersThan(const QString &text, qsizetype limit);
// The first `limit` grapheme clusters of the text (all of it when shorter).
QString prefix(const QString &text, qsizetype limit);
// At most `units` UTF-16 units from the start, never half of a surrogate
// pair: a cheap bound on outside text before heavier work reads it.
QString leadingUnits(const QString &text, qsizetype units);

} // namespace TextCut
