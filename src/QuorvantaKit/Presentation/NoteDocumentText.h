#pragma once

#include "Models/NoteDiff.h"

#include <QList>
#include <QString>

#include <vector>

// The one place where a note's text meets a text document's positions.
//
// The note diff cuts a note into runs by user-perceived characters; a text
// document counts UTF-16 units and holds every line break as one paragraph
// separator. Text goes into a document through `toDocument` and comes out
// through `fromDocument`, and then a run's UTF-16 offset in the note is its
// document position.
namespace NoteDocumentText {

struct Range {
    int start = 0;
    int length = 0;

    int end() const { return start + length; }
    bool operator==(const Range &other) const = default;
};

// The text as a document holds it: a CR LF pair or a lone CR becomes one LF,
// since a document would make a CR a line break of its own.
QString toDocument(const QString &text);

// The text of a document's raw contents: paragraph separators become LF;
// everything else (no-break spaces, line separators) is kept as it is.
QString fromDocument(const QString &rawText);

// The document ranges of the runs the user wrote, in order, in positions of
// the text the segments join to.
QList<Range> userRanges(const std::vector<NoteDiff::Segment> &segments);

// The caret position after the last character of the text.
int endPosition(const QString &text);

// One change of a document's text: `removed` units at `position` replaced
// by `added` units.
struct Edit {
    int position = 0;
    int removed = 0;
    int added = 0;

    bool operator==(const Edit &other) const = default;
};

// Where the text changed from `before` to `after`: their common start and
// end left out (the end never overlapping the start).
Edit change(const QString &before, const QString &after);

// The spans covered by one list of ranges and not the other: where the user
// colour must change when `before` gives way to `after`. Both lists in order.
QList<Range> changedSpans(const QList<Range> &before, const QList<Range> &after);

// The ranges after `removed` units at `position` were replaced by `added`
// typed units: ranges after the change move, cut ranges shrink, and the
// typed units count as the user's (merged with a touching user range).
QList<Range> afterEdit(const QList<Range> &ranges, int position, int removed, int added);

} // namespace NoteDocumentText
