/*
 * Converts note text to and from a document's line breaks and does the arithmetic on user-written
 * ranges in UTF-16 units. userRanges() builds the ranges from diff segments, afterEdit() carries
 * them through an edit such as change() describes, and changedSpans() compares two such lists. The
 * list functions rely on ranges being in ascending order without overlap, and return them that
 * way, with touching ranges merged.
 */
#include "Presentation/NoteDocumentText.h"

#include <algorithm>

namespace NoteDocumentText {

QString toDocument(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    // Pairs go first; replacing lone CRs first would turn each CR LF into two line breaks.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString fromDocument(const QString &rawText)
{
    QString out = rawText;
    out.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return out;
}

QList<Range> userRanges(const std::vector<NoteDiff::Segment> &segments)
{
    QList<Range> ranges;
    int location = 0;
    for (const NoteDiff::Segment &segment : segments) {
        const int length = static_cast<int>(segment.text.size());
        if (segment.isUser && length > 0) {
            if (!ranges.isEmpty() && ranges.last().end() == location)
                ranges.last().length += length;
            else
                ranges.append({location, length});
        }
        // Generated segments advance the offset too: user "ab", generated "cd", user "e" give
        // {0,2} and {4,1}.
        location += length;
    }
    return ranges;
}

int endPosition(const QString &text)
{
    return static_cast<int>(text.size());
}

Edit change(const QString &before, const QString &after)
{
    const int oldLength = static_cast<int>(before.size());
    const int newLength = static_cast<int>(after.size());
    const int shortest = std::min(oldLength, newLength);
    int prefix = 0;
    while (prefix < shortest && before.at(prefix) == after.at(prefix))
        ++prefix;
    int suffix = 0;
    // The bound keeps the suffix out of the prefix. From "aa" to "aaa" the prefix takes 2 units
    // and leaves none for the suffix, giving {2, 0, 1}; without it the removed count would be
    // negative.
    while (suffix < shortest - prefix && before.at(oldLength - 1 - suffix) == after.at(newLength - 1 - suffix))
        ++suffix;
    return {prefix, oldLength - prefix - suffix, newLength - prefix - suffix};
}

QList<Range> changedSpans(const QList<Range> &before, const QList<Range> &after)
{
    // Every boundary of either list, in order; between two neighbours the
    // coverage of each list is constant.
    QList<int> edges;
    edges.reserve(2 * (before.size() + after.size()));
    for (const auto *list : {&before, &after})
        for (const Range &range : *list)
            edges << range.start << range.end();
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    QList<Range> out;
    qsizetype inBefore = 0;
    qsizetype inAfter = 0;
    // The cursor only moves forward, which works because positions are asked for in ascending
    // order.
    const auto covers = [](const QList<Range> &list, qsizetype &at, int position) {
        while (at < list.size() && list[at].end() <= position)
            ++at;
        return at < list.size() && list[at].start <= position;
    };
    for (qsizetype i = 0; i + 1 < edges.size(); ++i) {
        const int start = edges[i];
        const int end = edges[i + 1];
        // For {0,5} against {3,5} the edges are 0, 3, 5, 8; coverage differs on 0–3 and 5–8, so
        // {0,3} and {5,3} come out.
        if (covers(before, inBefore, start) == covers(after, inAfter, start))
            continue;
        if (!out.isEmpty() && out.last().end() == start)
            out.last().length += end - start;
        else
            out.append({start, end - start});
    }
    return out;
}

QList<Range> afterEdit(const QList<Range> &ranges, int position, int removed, int added)
{
    const int removedEnd = position + removed;
    QList<Range> out;
    out.reserve(ranges.size() + 1);
    auto append = [&out](Range range) {
        if (range.length <= 0)
            return;
        // Also joins ranges that a deletion brings together: removing 3 units at 2 turns {0,2} and
        // {5,2} into {0,4}.
        if (!out.isEmpty() && out.last().end() >= range.start) {
            out.last().length = std::max(out.last().end(), range.end()) - out.last().start;
            return;
        }
        out.append(range);
    };
    bool typedPlaced = added == 0;
    const Range typed{position, added};
    for (const Range &range : ranges) {
        // The part before the change stays where it is.
        if (range.start < position)
            append({range.start, std::min(range.end(), position) - range.start});
        // Typed units go in before the first tail that lies past the change, which keeps the
        // output in order for append(). A range ending exactly at position is joined to them by
        // touching.
        if (!typedPlaced && range.end() > position) {
            append(typed);
            typedPlaced = true;
        }
        // The part after the removed units moves by the change in length.
        if (range.end() > removedEnd) {
            const int start = std::max(range.start, removedEnd);
            // Replacing 2 units at 4 by 3 in {2,6} appends {2,2}, {4,3} and {7,2}, which merge
            // into {2,7}.
            append({start - removed + added, range.end() - start});
        }
    }
    if (!typedPlaced)
        append(typed);
    return out;
}

} // namespace NoteDocumentText
