#include "Support/TextCut.h"

#include <QTextBoundaryFinder>

namespace TextCut {

qsizetype characterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool hasMoreCharactersThan(const QString &text, qsizetype limit)
{
    // Every character takes at least one UTF-16 unit.
    if (text.size() <= limit)
        return false;
    // Most characters take one or two units: a stretch eight times the limit
    // nearly always decides. A cut through a character counts it once, as the
    // whole text does, so the stretch never counts more than the text.
    const qsizetype stretch = limit * 8 + 64;
    if (text.size() > stretch && characterCount(text.left(stretch)) > limit)
        return true;
    return characterCount(text) > limit;
}

QString prefix(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit) // every character takes at least one UTF-16 unit
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

QString leadingUnits(const QString &text, qsizetype units)
{
    if (units <= 0)
        return {};
    if (text.size() <= units)
        return text;
    qsizetype cut = units;
    if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut);
}

} // namespace TextCut
