#include "Presentation/NoteStyle.h"

#include <QHash>
#include <QPair>
#include <QTextCharFormat>

namespace NoteStyle {

namespace {

// Fewer entries than this after an insertion are kept; one more empties it.
constexpr int cacheLimit = 41;

std::function<Theme::Scheme()> &resolver()
{
    static std::function<Theme::Scheme()> current;
    return current;
}

// Keyed by the whole pair: two different notes never share an entry, so the
// view never shows another note's text. The strings are shared, not copied.
QHash<QPair<QString, QString>, Styled> &cache()
{
    static QHash<QPair<QString, QString>, Styled> entries;
    return entries;
}

} // namespace

QList<QTextLayout::FormatRange> Styled::formats() const
{
    QList<QTextLayout::FormatRange> runs;
    if (userRanges.isEmpty())
        return runs;
    QTextCharFormat user;
    user.setForeground(userColor());
    runs.reserve(userRanges.size());
    for (const NoteDocumentText::Range &range : userRanges)
        runs.append({range.start, range.length, user});
    return runs;
}

QColor userColor(Theme::Scheme scheme)
{
    if (scheme == Theme::Scheme::dark)
        return QColor::fromRgbF(0.45f, 0.80f, 0.86f);
    return QColor::fromRgbF(0.05f, 0.43f, 0.52f);
}

QColor userColor()
{
    const auto &resolve = resolver();
    return userColor(resolve ? resolve() : Theme::shared().scheme());
}

bool needsShaping(QStringView text)
{
    // The scripts whose letters stand alone, each in one form, their marks
    // (Common, Inherited) drawn as the font places them by default.
    const auto drawsUnshaped = [](QChar::Script script) {
        switch (script) {
        case QChar::Script_Unknown:
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
        case QChar::Script_Armenian:
        case QChar::Script_Georgian:
        case QChar::Script_Hangul:
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Bopomofo:
            return true;
        default:
            return false;
        }
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        // Everything below U+0590 (Latin, Greek, Cyrillic, Armenian) is drawn
        // unshaped: the common case, decided without a look-up.
        if (c.unicode() < 0x0590)
            continue;
        char32_t point = c.unicode();
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate())
            point = QChar::surrogateToUcs4(c, text[++i]);
        if (!drawsUnshaped(QChar::script(point)))
            return true;
    }
    return false;
}

bool drawnUnshaped(QStringView text)
{
    return text.size() >= unshapedLength && !needsShaping(text);
}

QFont noteFont(QFont font, QStringView text)
{
    return drawnUnshaped(text) ? unshapedFont(std::move(font)) : font;
}

QFont unshapedFont(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

void setSchemeResolver(std::function<Theme::Scheme()> resolve)
{
    resolver() = std::move(resolve);
}

Styled attributed(const std::vector<NoteDiff::Segment> &segments)
{
    Styled styled;
    for (const NoteDiff::Segment &segment : segments)
        styled.text += segment.text;
    styled.userRanges = NoteDocumentText::userRanges(segments);
    return styled;
}

Styled cachedAttributed(const QString &base, const QString &text)
{
    auto &entries = cache();
    const QPair<QString, QString> key(base, text);
    const auto found = entries.constFind(key);
    if (found != entries.constEnd())
        return found.value();
    Styled styled = attributed(NoteDiff::segments(base, text));
    if (entries.size() >= cacheLimit)
        entries.clear();
    entries.insert(key, styled);
    return styled;
}

int cacheCount()
{
    return static_cast<int>(cache().size());
}

void clearCache()
{
    cache().clear();
}

} // namespace NoteStyle
