#include "Presentation/SearchHighlight.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace SearchHighlight {

namespace {

// The form both sides are compared in: compatibility-composed (width and
// composed Hangul folded together), then lower-cased.
QString folded(const QString &text)
{
    return text.normalized(QString::NormalizationForm_KC).toLower();
}

// The same for one character; plain ASCII, most of what titles hold, takes
// the short way.
QString foldedCharacter(QStringView character)
{
    if (character.size() == 1 && character.front().unicode() < 0x80)
        return QString(QChar(character.front().toLower()));
    return folded(character.toString());
}

} // namespace

QList<Range> ranges(const QString &text, const QStringList &terms)
{
    if (text.isEmpty() || terms.isEmpty())
        return {};

    // The folded text, built cluster by cluster, with the cluster each of its
    // units came from.
    struct Cluster {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Cluster> clusters;
    QString fold;
    std::vector<qsizetype> clusterOf;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = text.size();
        const QString part = foldedCharacter(QStringView(text).mid(start, end - start));
        fold += part;
        clusterOf.insert(clusterOf.end(), size_t(part.size()), qsizetype(clusters.size()));
        clusters.push_back({start, end});
        start = end;
    }

    std::vector<bool> marked(clusters.size(), false);
    for (const QString &raw : terms) {
        const QString term = folded(raw);
        if (term.isEmpty())
            continue;
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = fold.indexOf(term, from, Qt::CaseSensitive);
            if (at < 0)
                break;
            const qsizetype last = at + term.size() - 1;
            for (qsizetype c = clusterOf[size_t(at)]; c <= clusterOf[size_t(last)]; ++c)
                marked[size_t(c)] = true;
            from = at + term.size();
        }
    }

    QList<Range> out;
    for (size_t c = 0; c < clusters.size(); ++c) {
        if (!marked[c])
            continue;
        if (!out.isEmpty() && out.last().start + out.last().length == clusters[c].start)
            out.last().length += clusters[c].end - clusters[c].start;
        else
            out.append(Range{clusters[c].start, clusters[c].end - clusters[c].start});
    }
    return out;
}

} // namespace SearchHighlight
