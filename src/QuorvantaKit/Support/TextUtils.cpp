/*
 * Reduces HTML to readable plain text, cuts quoted history out of mail bodies, and classifies
 * single characters. plainText runs a chain of passes in which each relies on the one before:
 * elements with unwanted content go first, then tags, then entities, then surplus white space.
 * stripQuotedReply walks the body line by line, using a cheap look at two characters to decide
 * whether the regular expressions run at all. The patterns are function statics, built on first
 * use and shared by later calls; no other state outlives a call.
 */
#include "Support/TextUtils.h"

#include <QChar>
#include <QStringList>

#include <array>

namespace TextUtils {

namespace {

// The Unicode option widens \s and \d beyond ASCII, so a no-break space counts as \s in the
// patterns that use these options.
constexpr auto caseless = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// Removes script and style elements with their content: "<script" or "<style"
// (any case, any attributes) up to the nearest "</script>" or "</style>" of the
// same name. A linear scan rather than a lazy regular expression, so that many
// unclosed openings cannot make the work grow with the square of the length.
QString removeScriptAndStyle(const QString &text)
{
    static const std::array<QLatin1String, 2> names = {QLatin1String("script"), QLatin1String("style")};
    static const std::array<QLatin1String, 2> closings = {QLatin1String("</script>"), QLatin1String("</style>")};

    const qsizetype n = text.size();
    qsizetype at = text.indexOf(u'<');
    if (at < 0)
        return text;

    QString out;
    qsizetype copied = 0; // text before this is already in `out`
    // -2 means not searched yet: it is below every position, so the first comparison always starts
    // a search.
    qsizetype nextTagEnd = -2; // cached first '>' at or after some point; -1: none left
    std::array<qsizetype, 2> nextClosing = {-2, -2}; // cached closing positions; -1: none left

    while (at >= 0 && at < n) {
        bool removed = false;
        for (size_t k = 0; k < names.size(); ++k) {
            const QLatin1String name = names[k];
            if (nextClosing[k] == -1)
                continue;
            if (QStringView(text).sliced(at + 1).startsWith(name, Qt::CaseInsensitive) == false)
                continue;
            const qsizetype afterName = at + 1 + name.size();
            // A cached position is searched again only once the scan has passed it. Since the scan
            // moves forward only, the searches together read the text about once.
            if (nextTagEnd != -1 && nextTagEnd < afterName)
                nextTagEnd = text.indexOf(u'>', afterName);
            // Without another ">" neither an opening nor a closing tag can be complete, so the
            // rest is kept as it stands.
            if (nextTagEnd == -1)
                return copied == 0 ? text : out + text.sliced(copied);
            const qsizetype contentStart = nextTagEnd + 1;
            if (nextClosing[k] != -1 && nextClosing[k] < contentStart)
                nextClosing[k] = text.indexOf(closings[k], contentStart, Qt::CaseInsensitive);
            // An element that is never closed stays in the text here; its name is skipped from now
            // on, while the other name is still looked for.
            if (nextClosing[k] == -1)
                continue;
            // In "a<script>x</script>b" the opening is at 1, its ">" at 8 and the closing at 10.
            // "a" is copied, and the scan goes on at 10 + 9 = 19, the "b".
            out += QStringView(text).sliced(copied, at - copied);
            copied = nextClosing[k] + closings[k].size();
            at = copied;
            removed = true;
            break;
        }
        if (!removed)
            ++at;
        at = at < n ? text.indexOf(u'<', at) : -1;
    }
    // Nothing was removed, so the original is returned without building a copy.
    if (out.isNull() && copied == 0)
        return text;
    return out + text.sliced(copied);
}

// Removes every tag: "<", at least one character other than ">", then ">".
// Linear: once no ">" is left, nothing further can be a tag.
QString removeTags(const QString &text)
{
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype nextTagEnd = -2;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        // "<>" and a "<" at the very end are not tags and are copied as ordinary characters.
        if (c == u'<' && i + 1 < n && text.at(i + 1) != u'>') {
            if (nextTagEnd != -1 && nextTagEnd < i + 1)
                nextTagEnd = text.indexOf(u'>', i + 1);
            if (nextTagEnd == -1) {
                out += QStringView(text).sliced(i);
                break;
            }
            i = nextTagEnd + 1;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// All of these lie in the basic plane, so testing single UTF-16 units is enough.
bool isLineEnd(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Strips spaces and tabs only, not other white space. The result is a view into the caller's text
// and must not outlive it.
QStringView trimmedOfBlanks(QStringView line)
{
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && (line.at(from) == u' ' || line.at(from) == u'\t'))
        ++from;
    while (to > from && (line.at(to - 1) == u' ' || line.at(to - 1) == u'\t'))
        --to;
    return line.sliced(from, to - from);
}

// The patterns are tried on lines already trimmed of blanks. A new one also needs its first two
// characters admitted in mayBeBannerOrHeader, or it is never tried.
const std::array<QRegularExpression, 5> &replyHeaders()
{
    static const std::array<QRegularExpression, 5> headers = {
        QRegularExpression(QStringLiteral(R"(^On .{4,200}wrote:\s*$)"), caseless),
        QRegularExpression(QStringLiteral(R"(^-{2,}\s*Original Message\s*-{2,})"), caseless),
        QRegularExpression(QStringLiteral(R"(^_{5,}\s*$)"), caseless),
        QRegularExpression(QStringLiteral(R"(^From: .+$)"), caseless),
        QRegularExpression(QStringLiteral(R"(^20\d\d.+(님이 작성|작성:).*$)"), caseless),
    };
    return headers;
}

// Whether a trimmed line can be a forward banner or a reply header at all:
// each starts with one of a few pairs of characters ("--", "__", "20", "On",
// "From:", "Begin", letters in either case). Most lines do not, and skip the
// patterns.
bool mayBeBannerOrHeader(QStringView trimmed)
{
    if (trimmed.size() < 2)
        return false;
    const char16_t second = trimmed.at(1).toLower().unicode();
    // "On Monday" passes with "o" and "n", "Office" fails on its second letter. A pass proves
    // nothing yet; the patterns still decide.
    switch (trimmed.at(0).toLower().unicode()) {
    case u'-': return second == u'-';
    case u'_': return second == u'_';
    case u'2': return second == u'0';
    case u'o': return second == u'n';
    case u'f': return second == u'r';
    case u'b': return second == u'e';
    default: return false;
    }
}

} // namespace

// Anchored at both ends, so a sentence that merely mentions a forwarded message does not match.
const QRegularExpression &forwardBanner()
{
    static const QRegularExpression banner(
        QStringLiteral(R"(^(-{2,}\s*(Forwarded message|전달된 (메시지|메일))\s*-{2,}|Begin forwarded message:)\s*$)"),
        caseless);
    return banner;
}

QString decodeEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString out = text;
    out.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&#39;"), QLatin1String("'"));
    out.replace(QLatin1String("&#x27;"), QLatin1String("'"));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // Must stay last: "&amp;lt;" becomes "&lt;" here, and an "&lt;" pass after it would turn that
    // into "<".
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

QString plainText(const QString &html)
{
    static const QRegularExpression lineBreak(QStringLiteral(R"((?i)<br\s*/?>)"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression blockEnd(QStringLiteral(R"((?i)</(p|div|li|tr|h\d|blockquote)>)"));
    // The no-break space is in the set because HTML may hold the character itself, not just its
    // entity.
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{00A0}]+"));
    static const QRegularExpression spacedNewline(QStringLiteral(" *\\n *"));
    static const QRegularExpression emptyLines(QStringLiteral("\\n{3,}"));

    // Comes before removeTags, which drops only the tags and would leave the script or style
    // content as visible text.
    QString text = removeScriptAndStyle(html);
    if (text.contains(u'<')) {
        // Both replacements must precede removeTags, which deletes whatever tags are left without
        // a trace of the line structure.
        text.replace(lineBreak, QStringLiteral("\n"));
        text.replace(blockEnd, QStringLiteral("\n"));
        text = removeTags(text);
    }
    text = decodeEntities(text);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Each pass only when it can change something: most descriptions are short
    // and clean, and a day maps hundreds of them.
    if (text.contains(QLatin1String("  ")) || text.contains(u'\t') || text.contains(QChar(0x00A0)))
        text.replace(blanks, QStringLiteral(" "));
    // Has to run before the empty lines are counted: "a<br> <br> <br>b" is "a\n \n \nb" by now,
    // and only without the spaces do its three breaks stand together and shrink to two.
    if (text.contains(QLatin1String(" \n")) || text.contains(QLatin1String("\n ")))
        text.replace(spacedNewline, QStringLiteral("\n"));
    if (text.contains(QLatin1String("\n\n\n")))
        text.replace(emptyLines, QStringLiteral("\n\n"));
    return text.trimmed();
}

QString stripQuotedReply(const QString &body)
{
    const QRegularExpression &banner = forwardBanner();
    const auto &headers = replyHeaders();

    QStringList kept;
    bool bannerSeen = false;
    qsizetype index = 0;
    qsizetype lineStart = 0;
    const qsizetype n = body.size();
    // The extra step at i == n closes the last line, which has no line end of its own. A body
    // ending in a line break thus yields a final empty line, and the join restores that break.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isLineEnd(body.at(i)))
            continue;
        const QStringView line = QStringView(body).sliced(lineStart, i - lineStart);
        lineStart = i + 1;
        // Counted before any line is dropped, so ">" lines also use up the first three places.
        const qsizetype lineIndex = index++;

        const QStringView trimmed = trimmedOfBlanks(line);
        if (trimmed.startsWith(u'>'))
            continue;
        // After a banner no pattern is tried again, so a "From:" line inside the forwarded message
        // cannot end the body.
        if (!bannerSeen && mayBeBannerOrHeader(trimmed)) {
            // Accepted on any line, even the first, whereas reply headers need index 3 or more; a
            // body that opens with something like a header is therefore not emptied.
            if (banner.match(trimmed).hasMatch()) {
                bannerSeen = true;
            } else if (lineIndex >= 3) {
                bool isHeader = false;
                for (const QRegularExpression &header : headers) {
                    if (header.match(trimmed).hasMatch()) {
                        isHeader = true;
                        break;
                    }
                }
                // Leaves the line loop, dropping the header itself and everything below it.
                if (isHeader)
                    break;
            }
        }
        // The untrimmed line is kept, so indentation survives.
        kept << line.toString();
    }
    return kept.join(u'\n');
}

// Takes a whole code point. Half of a surrogate pair has a category of its own and gives false, so
// callers must join pairs first.
bool isLetterOrMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Number_Other brings in characters such as "½"; the underscore is punctuation and does not count.
bool isWordCharacter(char32_t c)
{
    if (isLetterOrMark(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace TextUtils
