#include "Services/Places/PlaceQuery.h"

#include "Support/TextCut.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace PlaceQuery {

namespace {

// Every pattern reads letters, digits, spaces and word boundaries the Unicode
// way, so Korean, Japanese and Chinese text counts as word characters.
QRegularExpression pattern(const QString &source)
{
    QRegularExpression expression(source, QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize();
    return expression;
}

QRegularExpression pattern(const char *source) { return pattern(QString::fromUtf8(source)); }

QString replaced(QString text, const QRegularExpression &expression, const QString &with)
{
    return text.replace(expression, with);
}

bool matches(const QString &text, const QRegularExpression &expression) { return expression.match(text).hasMatch(); }

// Trims the set of characters together with every white space and line break.
QString trimmedOf(const QString &text, const QString &set)
{
    const auto strip = [&set](QChar c) { return c.isSpace() || set.contains(c); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Trims white space but keeps line breaks.
QString trimmedOfSpaces(const QString &text)
{
    const auto strip = [](QChar c) { return c.isSpace() && !isLineBreak(c); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString tidy(const QString &text)
{
    static const QRegularExpression spaces = pattern("\\s{2,}");
    static const QRegularExpression spaceComma = pattern("\\s+,");
    static const QRegularExpression commas = pattern(",(\\s*,)+");
    static const QString edges = QString::fromUtf8(" ,-\u2013\u00B7|/");
    QString out = replaced(text, spaces, QStringLiteral(" "));
    out = replaced(out, spaceComma, QStringLiteral(","));
    out = replaced(out, commas, QStringLiteral(","));
    return trimmedOf(out, edges);
}

// Blanks every part in parentheses or square brackets: from an opening
// bracket to the first closing one of its kind after it, scanning left to
// right as a regular-expression replacement does. A scan rather than a
// pattern, so that many brackets that never close cost one pass.
QString withoutBrackets(const QString &text)
{
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype nextParenthesis = -2; // first ")" at or after some point; -1: none left
    qsizetype nextBracket = -2; // first "]" likewise
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        qsizetype *next = c == u'(' ? &nextParenthesis : c == u'[' ? &nextBracket : nullptr;
        if (next && *next != -1) {
            if (*next < i + 1)
                *next = text.indexOf(c == u'(' ? u')' : u']', i + 1);
            if (*next != -1) {
                out += u' ';
                i = *next + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// The room details after the brackets, each blanked in this order. Patterns
// whose run could be retried from every position of a long run of
// characters start only where a retry could find something new.
const std::vector<QRegularExpression> &roomDetailPatterns()
{
    static const std::vector<QRegularExpression> patterns{
        // floors such as 12F, B1F, 3FL, 5/F
        pattern("(?i)\\b(B?\\d{1,3})\\s*(F|FL|/F)\\b"),
        pattern("(?i)\\b(\\d{1,3})(st|nd|rd|th)?\\s+floor\\b|\\bfloor\\s+\\d{1,3}\\b"),
        // the blanks and mark before the number are taken at once: handing
        // them back could not make the number match
        pattern("(?i)\\b(room|rm|suite|ste|unit|conf(erence)?\\s+room|meeting\\s+room)(?>\\s*[#.]?\\s*)[\\w-]+"),
        pattern("#\\s*\\d+[\\w-]*"),
        // Korean floor, optionally basement
        pattern("(지하\\s*)?\\d{1,3}\\s*층"),
        // Korean room or unit number
        pattern("\\d{1,4}\\s*호(?![가-힣])"),
        // a word holding a Korean word for meeting room, seminar room or
        // lounge: the whole run of non-blank characters, found from its start
        pattern("(?<!\\S)\\S*(회의실|미팅룸|세미나실|라운지)\\S*"),
    };
    return patterns;
}

// A Korean address: an optional region, at most three city, county or
// district words, then `place` (the road or neighbourhood with its number).
// It starts at the start of a run of non-blank characters, or at a region's
// name inside one (then with the region's word, a few characters long): a
// start anywhere else could only repeat what the run's start already tried,
// which made a long run cost its length squared.
QRegularExpression koreanAddress(const char *place)
{
    const QString regions = QStringLiteral("(서울|부산|대구|인천|광주|대전|울산|세종|경기|강원|충북|충남|전북|전남|경북|경남|제주)");
    const QString start = QStringLiteral("(?:(?<!\\S)(%1\\S*\\s+)?|%1\\S{0,10}\\s+)(\\S+(시|군|구)\\s+){0,3}").arg(regions);
    return pattern(start + QString::fromUtf8(place));
}

const std::vector<QRegularExpression> &addressPatterns()
{
    static const std::vector<QRegularExpression> patterns{
        // Korean road-name address
        koreanAddress("\\S+(로|길)\\s*\\d+(-\\d+)?(번길\\s*\\d+(-\\d+)?)?"),
        // Korean lot-number address
        koreanAddress("\\S+(동|읍|면|리)\\s+\\d+(-\\d+)?"),
        // romanised Korean road address, from the first digit of a number
        pattern("(?i)(?<!\\d)\\d+(-\\d+)?\\s+[A-Za-z]+-(daero|ro|gil)\\b[^;\\n]*"),
        // number-first street address
        pattern("(?i)\\b\\d+[A-Za-z]?\\s+([A-Za-z0-9.'-]+\\s){0,4}(street|st|avenue|ave|road|rd|boulevard|blvd|drive|dr|"
                "lane|ln|way|place|pl|court|ct|parkway|pkwy|highway|hwy|square|sq)\\b\\.?[^;\\n]*"),
        // Japanese address: the number follows the prefecture within a few words' length
        pattern("(東京都|北海道|大阪府|京都府|\\S{2,3}県)\\S{0,40}?\\d+(-\\d+){1,2}"),
    };
    return patterns;
}

const QRegularExpression &linkPattern()
{
    static const QRegularExpression expression = pattern("https?://|www\\.|\\b[a-z0-9-]+\\.(com|us|net|io|me)/");
    return expression;
}

const QRegularExpression &onlinePattern()
{
    static const QRegularExpression expression = pattern(
        "\\b((microsoft\\s*)?teams|zoom|google\\s*meet|hangouts?|webex|skype|go\\s*to\\s*meeting|gotomeeting|bluejeans|"
        "chime|whereby|huddle|discord|facetime|jitsi|lark|feishu|zoho\\s*meeting|ringcentral|dialpad|tencent\\s*meeting|"
        "voov|dingtalk|naver\\s*works|line\\s*works|online|virtual|remote|video\\s*call|conference\\s*call|dial[\\s-]*in|"
        "phone|call|tbd|tba|meeting\\s*id|passcode|password|pin)\\b|온라인|화상|비대면|원격|전화|줌|팀즈|구글\\s*밋|웨벡스|"
        "회의\\s*id|암호|카카오\\s*(워크|톡)");
    return expression;
}

const QRegularExpression &roomCodePattern()
{
    // A group's characters are taken at once: handing some back could not
    // make the end match, and trying made a long group cost its length squared.
    static const QRegularExpression expression = pattern("^[\\w가-힣]+(-[\\w가-힣 ]++){2,}(\\s*\\(\\d+\\))?$");
    return expression;
}

std::optional<QString> computeMapLocation(const QString &raw, const Meeting &meeting)
{
    QSet<QString> resources;
    for (const Attendee &attendee : meeting.attendees)
        if (attendee.isResource && attendee.name)
            resources.insert(attendee.name->toLower());

    // From the first blank of a run only: a later one would find the same end.
    static const QRegularExpression separator = pattern("(?<!\\s)\\s+[/|]\\s+");
    // Every line break ends a part, as a line feed does: a text with CR LF or
    // other line ends must not keep a part that is only a line break.
    static const QRegularExpression splitter(QStringLiteral("[,;\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    const QString text = replaced(raw, separator, QStringLiteral(";"));

    QStringList kept;
    for (const QString &piece : text.split(splitter)) {
        const QString part = trimmedOfSpaces(piece);
        if (part.isEmpty())
            continue;
        const QString lower = part.toLower();
        if (resources.contains(lower))
            continue;
        if (matches(lower, linkPattern()))
            continue;
        if (matches(lower, onlinePattern()) && !streetAddress(part))
            continue;
        kept.append(part);
    }
    if (kept.isEmpty())
        return std::nullopt;
    const bool allRoomCodes =
        std::all_of(kept.cbegin(), kept.cend(), [](const QString &part) { return matches(part, roomCodePattern()); });
    if (allRoomCodes)
        return std::nullopt;
    return kept.join(QStringLiteral(", "));
}

Memo &sharedMemo()
{
    static Memo *instance = new Memo();
    return *instance;
}

// A lone surrogate cannot be written as UTF-8: such a text has no link.
bool isWellFormed(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

QString bounded(const QString &text)
{
    return TextCut::leadingUnits(text, maxTextUnits);
}

std::shared_ptr<const Box> Memo::value(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    return m_storage.value(key);
}

void Memo::store(const QString &key, std::optional<QString> result)
{
    auto box = std::make_shared<const Box>(std::move(result));
    QMutexLocker locker(&m_lock);
    if (m_storage.size() > limit)
        m_storage.clear();
    m_storage.insert(key, std::move(box));
}

int Memo::count() const
{
    QMutexLocker locker(&m_lock);
    return static_cast<int>(m_storage.size());
}

const Memo &memo() { return sharedMemo(); }

std::optional<QString> mapLocation(const Meeting &meeting)
{
    if (!meeting.location)
        return std::nullopt;
    const QString raw = bounded(meeting.location->trimmed()).trimmed();
    if (raw.isEmpty())
        return std::nullopt;

    QStringList resourceNames;
    for (const Attendee &attendee : meeting.attendees)
        if (attendee.isResource && attendee.name)
            resourceNames.append(*attendee.name);
    std::sort(resourceNames.begin(), resourceNames.end());
    const QString key = raw + QChar(0x0001) + resourceNames.join(QLatin1Char('|'));

    if (const auto box = sharedMemo().value(key))
        return box->value;
    std::optional<QString> result = computeMapLocation(raw, meeting);
    sharedMemo().store(key, result);
    return result;
}

std::optional<QUrl> mapURL(const QString &text, MapProvider::Value provider)
{
    if (!isWellFormed(text))
        return std::nullopt;
    // The query-allowed characters less "&=+?#/": a place such as "A&B / C" stays one value.
    const QString encoded = QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!$'()*,-.:;@_~")));
    QString address;
    if (provider == MapProvider::naverMap)
        address = QStringLiteral("https://%1/p/search/").arg(QLatin1String(naverMapHost)) + encoded;
    else
        address = QStringLiteral("https://%1/maps/search/?api=1&query=").arg(QLatin1String(googleMapsHost)) + encoded;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString withoutRoomDetails(const QString &text)
{
    QString out = withoutBrackets(bounded(text));
    for (const QRegularExpression &expression : roomDetailPatterns())
        out.replace(expression, QStringLiteral(" "));
    return tidy(out);
}

std::optional<QString> streetAddress(const QString &text)
{
    const QString cleaned = withoutRoomDetails(bounded(text));
    for (const QRegularExpression &expression : addressPatterns()) {
        const QRegularExpressionMatch match = expression.match(cleaned);
        if (!match.hasMatch())
            continue;
        const QString found = tidy(match.captured(0));
        if (TextCut::characterCount(found) >= 6)
            return found;
    }
    return std::nullopt;
}

QStringList candidates(const QString &text)
{
    QStringList raw{withoutRoomDetails(text)};
    if (const auto street = streetAddress(text))
        raw.append(*street);
    raw.append(text);

    QStringList out;
    for (const QString &entry : raw) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty() && !out.contains(trimmed))
            out.append(trimmed);
    }
    return out;
}

QString fallback(const QString &text)
{
    if (const auto street = streetAddress(text))
        return *street;
    const QString cleaned = withoutRoomDetails(text).trimmed();
    if (!cleaned.isEmpty())
        return cleaned;
    return text;
}

} // namespace PlaceQuery
