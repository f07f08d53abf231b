#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Where a search result's title or snippet shows the query terms in bold.
// Matching ignores case and character width (a full-width "ＡＢ" matches "ab")
// and works on whole characters (grapheme clusters): a match that begins or
// ends inside a character emphasises the whole character, and a text whose
// lower-cased form has a different length is still mapped back exactly, so
// no range ever leaves the text.
namespace SearchHighlight {

// A run of the text in UTF-16 units.
struct Range {
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const Range &) const = default;
};

// The emphasised runs of `text`, in order, merged where they touch or
// overlap. Each term's occurrences are found left to right without
// overlapping each other; occurrences of different terms may overlap.
QList<Range> ranges(const QString &text, const QStringList &terms);

} // namespace SearchHighlight
