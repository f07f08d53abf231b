#pragma once

#include <QString>

// Cutting text by user-perceived characters (grapheme clusters), never
// through the middle of one.
namespace TextCut {

// The number of grapheme clusters in the text.
qsizetype characterCount(const QString &text);
// The first `limit` grapheme clusters of the text (all of it when shorter).
QString prefix(const QString &text, qsizetype limit);

} // namespace TextCut
