#include "Support/Log.h"

#include "Support/AppInfo.h"
#include "Support/JSONReader.h"
#include "Support/OwnerOnlyFolder.h"
#include "Support/TextCut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <future>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace {

constexpr int kMessageLimit = 500;
// Field values are outside text as often as messages are, and are cut too;
// the bound leaves room for the longest field written on purpose (a crash's
// backtrace of up to 4,000 characters).
constexpr int kFieldLimit = 4000;

const std::array<const char *, 6> kLevelNames = {"debug", "info", "notice", "warning", "error", "fault"};
const std::array<const char *, 15> kCategoryNames = {"app",   "auth",   "calendar", "prep",  "brief",
                                                      "people", "slack", "gmail",    "kavri", "alerts",
                                                      "places", "notes", "http",     "crash", "ui"};

// journald priorities: the level's own syslog priority.
int journalPriority(Log::Level level)
{
    switch (level) {
    case Log::Level::debug: return 7;
    case Log::Level::info: return 6;
    case Log::Level::notice: return 5;
    case Log::Level::warning: return 4;
    case Log::Level::error: return 3;
    case Log::Level::fault: return 2;
    }
    return 6;
}

class JournalSink final : public Log::SystemLogSink {
public:
    JournalSink()
    {
        for (size_t i = 0; i < kCategoryNames.size(); ++i)
            m_categoryFields[i] = QByteArray("QUORVANTA_CATEGORY=") + kCategoryNames[i];
    }

    // The fields as they stand, without a format to expand for every entry.
    void emitLine(Log::Level level, Log::Category category, const QString &line) override
    {
        static constexpr std::string_view identifier = "SYSLOG_IDENTIFIER=quorvanta";
        static constexpr std::string_view subsystem = "QUORVANTA_SUBSYSTEM=com.tarvel.quorvanta";
        QByteArray message = "MESSAGE=" + line.toUtf8();
        if (const qsizetype nul = message.indexOf('\0'); nul >= 0) // the message ends at a NUL, as a C string does
            message.truncate(nul);
        char priority[] = "PRIORITY=6";
        priority[9] = char('0' + journalPriority(level));
        const QByteArray &categoryField = m_categoryFields[static_cast<size_t>(category)];
        const auto vector = [](const char *data, size_t size) { return iovec{const_cast<char *>(data), size}; };
        const iovec fields[] = {
            vector(message.constData(), size_t(message.size())),
            vector(priority, sizeof priority - 1),
            vector(identifier.data(), identifier.size()),
            vector(subsystem.data(), subsystem.size()),
            vector(categoryField.constData(), size_t(categoryField.size())),
        };
        sd_journal_sendv(fields, int(std::size(fields)));
    }

private:
    std::array<QByteArray, 15> m_categoryFields;
};

class StderrSink final : public Log::SystemLogSink {
public:
    void emitLine(Log::Level level, Log::Category category, const QString &line) override
    {
        const QByteArray text = QByteArray("quorvanta[") + kCategoryNames[static_cast<size_t>(category)] + "] " +
                                kLevelNames[static_cast<size_t>(level)] + ": " + line.toUtf8() + "\n";
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    }
};

struct Scrubber {
    QRegularExpression pattern;
    QString replacement;
    // What any match holds (one of the bits below): the pattern runs only on
    // text that has it.
    unsigned needs;
};

enum Needs : unsigned {
    hasAt = 1u << 0,
    hasEquals = 1u << 1,
    hasQuote = 1u << 2,
    hasDot = 1u << 3,
    hasHyphen = 1u << 4,
    hasUnderscore = 1u << 5,
    hasSlashes = 1u << 6, // a solidus
    // "basic" holds a b, the API-key header names a y: letters without other
    // forms under the patterns' case folding.
    hasBasic = 1u << 7,
    hasKey = 1u << 8,
    // The fixed texts that the matches of some patterns begin with. "bearer"
    // in any letter case: none of its letters has other forms under case folding.
    hasBearer = 1u << 9,
    hasSlackPrefix = 1u << 10, // "xox"
    hasGoogleSecretPrefix = 1u << 11, // "GOCSPX-"
    hasGoogleTokenPrefix = 1u << 12, // "ya29."
    hasGoogleRefreshPrefix = 1u << 13, // "1//"
    hasAPIKeyPrefix = 1u << 14, // "sk-"
    hasVextaraPrefix = 1u << 15, // "vx_"
    hasJWTPrefix = 1u << 16, // "eyJ"
    endsAFixedText = 1u << 31, // (in the table) the last character of one of the texts above
};

// The Needs bits of each ASCII character.
constexpr std::array<unsigned, 128> kNeedsOf = [] {
    std::array<unsigned, 128> t{};
    t['@'] = hasAt;
    t['='] = hasEquals;
    t['"'] = hasQuote;
    t['.'] = hasDot | endsAFixedText;
    t['-'] = hasHyphen | endsAFixedText;
    t['_'] = hasUnderscore | endsAFixedText;
    t['/'] = hasSlashes | endsAFixedText;
    t['b'] = t['B'] = hasBasic;
    t['y'] = t['Y'] = hasKey;
    t['r'] = t['R'] = t['x'] = t['J'] = endsAFixedText;
    return t;
}();

// Whether the characters before position `at` of the text are `before` (ASCII;
// with `anyCase`, in lower case, matching letters of either case).
bool follows(const char16_t *text, qsizetype at, const char *before, qsizetype length, bool anyCase = false)
{
    if (at < length)
        return false;
    const char16_t *p = text + at - length;
    for (qsizetype k = 0; k < length; ++k) {
        const char16_t u = anyCase && p[k] < 128 ? char16_t(p[k] | 0x20) : p[k];
        if (u != char16_t(before[k]))
            return false;
    }
    return true;
}

// The Needs bits of the text, in one pass.
unsigned charactersIn(QStringView text)
{
    const char16_t *const data = text.utf16();
    unsigned found = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t u = data[i];
        if (u >= 128)
            continue;
        const unsigned bits = kNeedsOf[u];
        if (!(bits & endsAFixedText)) {
            found |= bits;
            continue;
        }
        found |= bits & ~endsAFixedText;
        switch (u) {
        case u'r':
        case u'R':
            if (follows(data, i, "beare", 5, true))
                found |= hasBearer;
            break;
        case u'x':
            if (follows(data, i, "xo", 2))
                found |= hasSlackPrefix;
            break;
        case u'J':
            if (follows(data, i, "ey", 2))
                found |= hasJWTPrefix;
            break;
        case u'-':
            if (follows(data, i, "GOCSPX", 6))
                found |= hasGoogleSecretPrefix;
            if (follows(data, i, "sk", 2))
                found |= hasAPIKeyPrefix;
            break;
        case u'.':
            if (follows(data, i, "ya29", 4))
                found |= hasGoogleTokenPrefix;
            break;
        case u'/':
            if (follows(data, i, "1/", 2))
                found |= hasGoogleRefreshPrefix;
            break;
        case u'_':
            if (follows(data, i, "vx", 2))
                found |= hasVextaraPrefix;
            break;
        default: break;
        }
    }
    return found;
}

const std::vector<Scrubber> &scrubbers()
{
    // Never destroyed: entries may be written while the process exits.
    static const std::vector<Scrubber> &list = *new std::vector<Scrubber>([] {
        const auto opts = QRegularExpression::NoPatternOption;
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        // "\s" takes every Unicode space (a no-break space included) where a
        // wider match hides more: between "Bearer" and its token, around a JSON colon.
        const auto ciSpaces = ci | QRegularExpression::UseUnicodePropertiesOption;
        // JSON Web Tokens are found by hidingJWTs(), before these.
        std::vector<Scrubber> s = {
            {QRegularExpression(QStringLiteral("bearer\\s+[A-Za-z0-9._~+/=-]+"), ciSpaces), QStringLiteral("Bearer <redacted>"), hasBearer},
            {QRegularExpression(
                 QStringLiteral("\"(access_token|refresh_token|id_token|client_secret|api_key|token)\"\\s*:\\s*\"[^\"]*\""), ciSpaces),
             QStringLiteral("\"\\1\":\"<redacted>\""), hasQuote},
            {QRegularExpression(QStringLiteral("xox[a-z]-[A-Za-z0-9-]+"), opts), QStringLiteral("<slack-token>"), hasSlackPrefix},
            {QRegularExpression(QStringLiteral("GOCSPX-[A-Za-z0-9_-]+"), opts), QStringLiteral("<google-secret>"), hasGoogleSecretPrefix},
            {QRegularExpression(QStringLiteral("ya29\\.[A-Za-z0-9._-]+"), opts), QStringLiteral("<google-token>"), hasGoogleTokenPrefix},
            {QRegularExpression(QStringLiteral("1//[A-Za-z0-9_-]{20,}"), opts), QStringLiteral("<google-refresh>"), hasGoogleRefreshPrefix},
            {QRegularExpression(QStringLiteral("\\bsk-[A-Za-z0-9_-]{16,}"), opts), QStringLiteral("<api-key>"), hasAPIKeyPrefix},
            {QRegularExpression(QStringLiteral("\\bvx_[A-Za-z0-9]{16,}"), opts), QStringLiteral("<vextara-key>"), hasVextaraPrefix},
            {QRegularExpression(QStringLiteral("(api[_-]?key|token|secret|password|code|pwd)=[^&\\s\"]+"), ci),
             QStringLiteral("\\1=<redacted>"), hasEquals},
            {QRegularExpression(QStringLiteral("[A-Za-z0-9._%+-]+@([A-Za-z0-9.-]+\\.[A-Za-z]{2,})"), opts),
             QStringLiteral("\u2026@\\1"), hasAt},
            // What the sign-in and the outside services also carry: the PKCE
            // verifier and the authorisation code as form fields and JSON
            // members, Basic credentials, API-key headers and key= parameters.
            {QRegularExpression(QStringLiteral("\\b(code_verifier|key)=[^&\\s\"]+"), ci), QStringLiteral("\\1=<redacted>"), hasEquals},
            {QRegularExpression(QStringLiteral("\"(code_verifier|code)\"\\s*:\\s*\"[^\"]*\""), ciSpaces),
             QStringLiteral("\"\\1\":\"<redacted>\""), hasQuote},
            {QRegularExpression(QStringLiteral("\\b((?:proxy-)?authorization\\s*[:=]\\s*)basic\\s+[^\\s\",;&]+"), ciSpaces),
             QStringLiteral("\\1Basic <redacted>"), hasBasic},
            {QRegularExpression(QStringLiteral("\\bbasic\\s+(?=[A-Za-z0-9+/]*[0-9+/=])[A-Za-z0-9+/]{8,}={0,2}"), ciSpaces),
             QStringLiteral("Basic <redacted>"), hasBasic},
            {QRegularExpression(QStringLiteral("\\b(x-goog-api-key|x-api-key|api-key|apikey)(\\s*:\\s*)[^\\s\",;&]+"), ciSpaces),
             QStringLiteral("\\1\\2<redacted>"), hasKey},
        };
        for (auto &scrubber : s)
            scrubber.pattern.optimize();
        return s;
    }());
    return list;
}

QString fieldText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: return value.toString();
    }
}

thread_local std::optional<QString> currentOp;

bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

// Replaces every JSON Web Token, "eyJ" and at least 8 more token characters,
// a dot, at least 8, a dot, and any number, with "<jwt>", leftmost first. One
// pass over the runs of token characters: the text is never rescanned, so
// long runs of "eyJ" cost what any text of their length does.
QString hidingJWTs(const QString &text)
{
    struct Run {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Run> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (!isTokenCharacter(text.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isTokenCharacter(text.at(i)))
            ++i;
        runs.push_back({start, i});
    }
    // Whether run k ends right before a dot that the next run (possibly empty) follows.
    const auto dotAfter = [&](size_t k) { return runs[k].end < text.size() && text.at(runs[k].end) == u'.'; };
    const auto runAfterDot = [&](size_t k) { return k + 1 < runs.size() && runs[k + 1].start == runs[k].end + 1; };

    QString out;
    qsizetype copied = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        const Run &first = runs[k];
        if (!dotAfter(k) || !runAfterDot(k))
            continue;
        const Run &second = runs[k + 1];
        if (second.end - second.start < 8 || !dotAfter(k + 1))
            continue;
        // The leftmost "eyJ" of the run leaves the longest rest after it.
        const qsizetype within = QStringView(text).mid(first.start, first.end - first.start).indexOf(QLatin1String("eyJ"));
        const qsizetype at = first.start + within;
        if (within < 0 || first.end - (at + 3) < 8)
            continue;
        qsizetype end = second.end + 1; // past the second dot
        size_t last = k + 1;
        if (runAfterDot(k + 1)) {
            end = runs[k + 2].end;
            last = k + 2;
        }
        out += QStringView(text).mid(copied, at - copied);
        out += QLatin1String("<jwt>");
        copied = end;
        k = last;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}



} // namespace

Log::SystemLogSink::~SystemLogSink() = default;

std::shared_ptr<Log::SystemLogSink> Log::defaultSystemSink()
{
    if (QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket")))
        return std::make_shared<JournalSink>();
    return std::make_shared<StderrSink>();
}

QString Log::rawValue(Level level) { return QString::fromLatin1(kLevelNames[static_cast<size_t>(level)]); }
QString Log::rawValue(Category category) { return QString::fromLatin1(kCategoryNames[static_cast<size_t>(category)]); }

std::optional<Log::Level> Log::levelFromRaw(const QString &raw)
{
    for (size_t i = 0; i < kLevelNames.size(); ++i)
        if (raw == QLatin1String(kLevelNames[i]))
            return static_cast<Level>(i);
    return std::nullopt;
}

std::optional<Log::Category> Log::categoryFromRaw(const QString &raw)
{
    for (size_t i = 0; i < kCategoryNames.size(); ++i)
        if (raw == QLatin1String(kCategoryNames[i]))
            return static_cast<Category>(i);
    return std::nullopt;
}

const std::array<Log::Category, 15> &Log::allCategories()
{
    static const std::array<Category, 15> all = [] {
        std::array<Category, 15> a{};
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<Category>(i);
        return a;
    }();
    return all;
}

namespace {

// Appends the text as a JSON string the way QJsonDocument writes it (UTF-8,
// the solidus unescaped, short escapes, other control characters as \u00xx);
// false, with nothing appended, for text with an unpaired surrogate, which
// is left to QJsonDocument itself. Writes straight into room made for the
// longest form (six bytes per UTF-16 unit), then gives back what it did not use.
bool appendJSONString(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    const qsizetype mark = out.size();
    out.resize(mark + 2 + 6 * text.size());
    char *const begin = out.data();
    char *p = begin + mark;
    *p++ = '"';
    while (src != end) {
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                *p++ = char(u);
                continue;
            }
            *p++ = '\\';
            switch (u) {
            case u'"': *p++ = '"'; break;
            case u'\\': *p++ = '\\'; break;
            case 0x8: *p++ = 'b'; break;
            case 0xc: *p++ = 'f'; break;
            case 0xa: *p++ = 'n'; break;
            case 0xd: *p++ = 'r'; break;
            case 0x9: *p++ = 't'; break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex[u >> 4];
                *p++ = hex[u & 0xf];
            }
        } else if (u < 0x800) {
            *p++ = char(0xc0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *p++ = char(0xe0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3f));
            *p++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            *p++ = char(0xf0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3f));
            *p++ = char(0x80 | ((c >> 6) & 0x3f));
            *p++ = char(0x80 | (c & 0x3f));
        } else {
            out.truncate(mark);
            return false;
        }
    }
    *p++ = '"';
    out.truncate(p - begin);
    return true;
}

// The parts of one line. The time stamp is given either as text or, on the
// writer's fast path, as its ASCII form (which needs no escapes).
struct LineParts {
    Log::Level level;
    Log::Category cat;
    QStringView event;
    const QString *msg; // null: no message
    const QString *ts;  // null: tsASCII
    QByteArrayView tsASCII;
    QStringView session;
    QStringView version;
    QStringView os;
};

const QString &keyOf(std::vector<std::pair<QString, QString>>::const_iterator it) { return it->first; }
const QString &valueOf(std::vector<std::pair<QString, QString>>::const_iterator it) { return it->second; }
const QString &keyOf(QMap<QString, QString>::const_iterator it) { return it.key(); }
const QString &valueOf(QMap<QString, QString>::const_iterator it) { return it.value(); }

// Appends the entry's line (without its line feed) in QJsonDocument's compact
// form, keys in ascending order at every level; false, with nothing appended,
// when some text needs QJsonDocument itself. `fields` holds the field pairs in
// ascending key order; null or empty when there are none.
template <typename FieldList>
bool appendLine(QByteArray &out, const LineParts &e, const FieldList *fields)
{
    const qsizetype mark = out.size();
    const auto member = [&out](const char *key, qsizetype keyLength, QStringView value) {
        out.append('"');
        out.append(key, keyLength);
        out.append("\":", 2);
        return appendJSONString(out, value);
    };
    const auto fail = [&out, mark] {
        out.truncate(mark);
        return false;
    };
    out.append("{\"cat\":\"", 8);
    out.append(kCategoryNames[static_cast<size_t>(e.cat)]);
    out.append("\",", 2);
    if (!member("event", 5, e.event))
        return fail();
    if (fields && !fields->empty()) {
        out.append(",\"fields\":{", 11);
        bool first = true;
        for (auto it = fields->cbegin(); it != fields->cend(); ++it) {
            if (!first)
                out.append(',');
            first = false;
            if (!appendJSONString(out, keyOf(it)))
                return fail();
            out.append(':');
            if (!appendJSONString(out, valueOf(it)))
                return fail();
        }
        out.append('}');
    }
    out.append(",\"level\":\"", 10);
    out.append(kLevelNames[static_cast<size_t>(e.level)]);
    out.append('"');
    if (e.msg) {
        out.append(',');
        if (!member("msg", 3, *e.msg))
            return fail();
    }
    out.append(',');
    if (!member("os", 2, e.os))
        return fail();
    out.append(',');
    if (!member("session", 7, e.session))
        return fail();
    out.append(',');
    if (e.ts) {
        if (!member("ts", 2, *e.ts))
            return fail();
    } else {
        out.append("\"ts\":\"", 6);
        out.append(e.tsASCII);
        out.append('"');
    }
    out.append(',');
    if (!member("version", 7, e.version))
        return fail();
    out.append('}');
    return true;
}

// The ISO 8601 form of a time in milliseconds since 1970 in UTC, as
// Log::timestamp writes it ("2026-03-02T08:15:30.250Z", 24 characters), for
// times from 1970 to the year 9999; false for others. The part up to the
// seconds is kept from the previous call of the thread: entries come many a second.
bool formatTimestamp(qint64 msecs, char (&out)[24])
{
    constexpr qint64 limit = 253402300800000; // 10000-01-01T00:00:00Z
    if (msecs < 0 || msecs >= limit)
        return false;
    thread_local qint64 cachedSecond = -1;
    thread_local char cached[20];
    const qint64 second = msecs / 1000;
    if (second != cachedSecond) {
        // Days to civil date (proleptic Gregorian), from the era-based algorithm.
        const qint64 days = second / 86400;
        const int inDay = int(second % 86400);
        const qint64 z = days + 719468;
        const qint64 era = z / 146097;
        const int doe = int(z - era * 146097);
        const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int mp = (5 * doy + 2) / 153;
        const int day = doy - (153 * mp + 2) / 5 + 1;
        const int month = mp < 10 ? mp + 3 : mp - 9;
        const int year = int(yoe + era * 400) + (month <= 2 ? 1 : 0);
        const auto two = [](char *at, int value) {
            at[0] = char('0' + value / 10);
            at[1] = char('0' + value % 10);
        };
        two(cached, year / 100);
        two(cached + 2, year % 100);
        cached[4] = '-';
        two(cached + 5, month);
        cached[7] = '-';
        two(cached + 8, day);
        cached[10] = 'T';
        two(cached + 11, inDay / 3600);
        cached[13] = ':';
        two(cached + 14, inDay / 60 % 60);
        cached[16] = ':';
        two(cached + 17, inDay % 60);
        cached[19] = '.';
        cachedSecond = second;
    }
    std::memcpy(out, cached, 20);
    const int milli = int(msecs % 1000);
    out[20] = char('0' + milli / 100);
    out[21] = char('0' + milli / 10 % 10);
    out[22] = char('0' + milli % 10);
    out[23] = 'Z';
    return true;
}

// Appends the system-log line of an entry: event, " — " message, then the
// key=value pairs in the order given.
template <typename FieldList>
void appendSystemLine(QString &line, const QString &event, const QString *message, const FieldList *fields)
{
    line += event;
    if (message) {
        line += QStringView(u" \u2014 ");
        line += *message;
    }
    if (fields) {
        for (auto it = fields->cbegin(); it != fields->cend(); ++it) {
            line += QLatin1Char(' ');
            line += keyOf(it);
            line += QLatin1Char('=');
            line += valueOf(it);
        }
    }
}

} // namespace

QByteArray Log::Entry::toJSON() const
{
    QByteArray out;
    out.reserve(256 + (msg ? 3 * msg->size() : 0));
    const LineParts parts{level, cat, event, msg ? &*msg : nullptr, &ts, {}, session, version, os};
    if (appendLine(out, parts, fields ? &*fields : nullptr))
        return out;
    // QJsonDocument's own writing, for text it writes its own way.
    QJsonObject object;
    object.insert(QStringLiteral("ts"), ts);
    object.insert(QStringLiteral("level"), rawValue(level));
    object.insert(QStringLiteral("cat"), rawValue(cat));
    object.insert(QStringLiteral("event"), event);
    if (msg)
        object.insert(QStringLiteral("msg"), *msg);
    if (fields) {
        QJsonObject f;
        for (auto it = fields->cbegin(); it != fields->cend(); ++it)
            f.insert(it.key(), it.value());
        object.insert(QStringLiteral("fields"), f);
    }
    object.insert(QStringLiteral("session"), session);
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("os"), os);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Log::Entry Log::Entry::fromJSON(const QByteArray &json)
{
    const JSONReader r = JSONReader::parse(json);
    Entry e;
    e.ts = r.string(QStringLiteral("ts"));
    const JSONReader level = r.at(QStringLiteral("level"));
    const auto lv = levelFromRaw(level.toString());
    if (!lv)
        level.fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Unknown level."));
    e.level = *lv;
    const JSONReader cat = r.at(QStringLiteral("cat"));
    const auto cv = categoryFromRaw(cat.toString());
    if (!cv)
        cat.fail(DecodingError::Kind::dataCorrupted, QStringLiteral("Unknown category."));
    e.cat = *cv;
    e.event = r.string(QStringLiteral("event"));
    e.msg = r.optionalString(QStringLiteral("msg"));
    if (auto f = r.optional(QStringLiteral("fields"))) {
        QMap<QString, QString> map;
        const QJsonObject object = f->toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), f->string(it.key()));
        e.fields = map;
    }
    e.session = r.string(QStringLiteral("session"));
    e.version = r.string(QStringLiteral("version"));
    e.os = r.string(QStringLiteral("os"));
    return e;
}

Log::Log(QString directory, qint64 maxBytes, int keepFiles, std::shared_ptr<SystemLogSink> systemSink)
    : m_directory(std::move(directory)), m_maxBytes(maxBytes), m_keepFiles(keepFiles), m_systemSink(std::move(systemSink))
{
    OwnerOnlyFolder::make(m_directory);
    // A folder that is not ours alone (another user's, a link, open to others)
    // takes no log files: only the system log gets the entries.
    m_fileLogging = OwnerOnlyFolder::isOwnerOnly(m_directory);
    m_worker = std::thread([this] { workerLoop(); });
    m_workerID.store(m_worker.get_id());
}

Log::~Log()
{
    {
        std::lock_guard guard(m_queueLock);
        m_stopping = true;
    }
    m_queueSignal.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

Log &Log::shared()
{
    // Never destroyed: entries may still be written while the process exits.
    static Log *instance = [] {
        auto *log = new Log(defaultDirectory());
        // At exit the writer finishes what is queued and stops before the
        // process's statics are destroyed; later entries are written inline.
        std::atexit([] { Log::shared().stopWriter(); });
        return log;
    }();
    return *instance;
}

QString Log::defaultDirectory()
{
    if (isRunningTests()) // one folder per user: the temporary folder is shared
        return QDir(QDir::tempPath()).filePath(QStringLiteral("QuorvantaTestLogs-") + QString::number(::getuid()));
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir(QDir::homePath()).filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("Quorvanta"));
}

QString Log::currentFilePath() const { return QDir(m_directory).filePath(QStringLiteral("quorvanta.jsonl")); }

QString Log::rotatedFilePath(int number) const
{
    return QDir(m_directory).filePath(QStringLiteral("quorvanta.%1.jsonl").arg(number));
}

QString Log::scrub(const QString &text)
{
    unsigned present = charactersIn(text);
    QString out = text;
    if (present & hasJWTPrefix) {
        out = hidingJWTs(text);
        if (!out.isSharedWith(text))
            present = charactersIn(out);
    }
    for (const auto &scrubber : scrubbers()) {
        if (!(present & scrubber.needs))
            continue;
        const qsizetype before = out.size();
        const QString previous = out; // shares the data: replace() detaches only when it changes the text
        out.replace(scrubber.pattern, scrubber.replacement);
        if (out.size() != before || !out.isSharedWith(previous))
            present = charactersIn(out);
    }
    return out;
}

QString Log::timestamp(const QDateTime &date)
{
    char fast[24];
    if (formatTimestamp(date.toMSecsSinceEpoch(), fast))
        return QString::fromLatin1(fast, sizeof fast);
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second(), t.msec());
    return QString::fromLatin1(buffer);
}

QString Log::systemLine(const QString &event, const std::optional<QString> &message,
                        const std::optional<QMap<QString, QString>> &fields)
{
    QString line;
    appendSystemLine(line, event, message ? &*message : nullptr, fields ? &*fields : nullptr);
    return line;
}

void Log::write(Level level, Category category, const QString &event, const std::optional<QString> &message,
                const Fields &fields, bool sync)
{
    Record record;
    record.level = level;
    record.category = category;
    record.event = event;
    record.message = message;
    record.fields = fields;
    record.op = currentOp;
    record.msecsSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    {
        std::lock_guard guard(m_lock);
        record.reporter = m_reporter;
    }
    if (!sync) {
        enqueue(std::move(record));
        return;
    }
    if (isOnQueue()) { // never wait on our own queue
        std::vector<Record> one;
        one.push_back(std::move(record));
        process(one);
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    record.done = std::move(done);
    enqueue(std::move(record));
    finished.wait();
}

void Log::flush()
{
    if (isOnQueue())
        return; // everything before it is being written by this very thread
    Record marker;
    marker.isMarker = true;
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    marker.done = std::move(done);
    enqueue(std::move(marker));
    finished.wait();
}

void Log::setReporter(Reporter reporter)
{
    auto shared = reporter ? std::make_shared<const Reporter>(std::move(reporter)) : nullptr;
    std::lock_guard guard(m_lock);
    m_reporter = std::move(shared);
}

void Log::clearReporter()
{
    std::lock_guard guard(m_lock);
    m_reporter = nullptr;
}

void Log::enqueue(Record record)
{
    // A long queue, or one that someone waits for, ends the writer's gathering.
    constexpr size_t fullBatch = 256;
    bool queued = false;
    bool wake = false;
    {
        std::lock_guard guard(m_queueLock);
        if (!m_inline) {
            const bool urgent = record.done != nullptr;
            m_queue.push_back(std::move(record));
            queued = true;
            const bool hurry = urgent || m_queue.size() >= fullBatch;
            if (m_writerState == WriterState::idle) {
                wake = true;
                m_writerState = WriterState::gathering; // one wake-up is enough for everything queued until it runs
            } else if (m_writerState == WriterState::gathering && hurry && !m_hurry) {
                wake = true;
            }
            if (hurry)
                m_hurry = true;
        }
    }
    if (queued) {
        if (wake)
            m_queueSignal.notify_one();
        return;
    }
    std::vector<Record> one;
    one.push_back(std::move(record));
    std::lock_guard inlineGuard(m_inlineLock);
    process(one);
}

void Log::stopWriter()
{
    if (isOnQueue())
        return;
    {
        std::lock_guard guard(m_queueLock);
        if (m_inline || m_stopping)
            return;
        m_stopping = true;
    }
    m_queueSignal.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    // Held from the switch to inline writing until the leftovers are on file:
    // an entry written inline meanwhile must wait for the ones queued before it.
    std::lock_guard inlineGuard(m_inlineLock);
    std::vector<Record> leftover;
    {
        std::lock_guard guard(m_queueLock);
        m_inline = true;
        leftover.swap(m_queue); // queued between the writer's last look and now
    }
    if (!leftover.empty())
        process(leftover);
}

void Log::workerLoop()
{
    // How long the writer, woken by the first entry after a quiet spell, lets
    // more entries come before it formats them: callers then wake it once for
    // many entries instead of once each. Nobody waits for it meanwhile: a
    // synchronous write, a flush, a long queue and the stop cut it short.
    constexpr auto gatherTime = std::chrono::milliseconds(2);
    ::pthread_setname_np(::pthread_self(), "quorvanta-log");
    std::vector<Record> batch;
    for (;;) {
        {
            std::unique_lock guard(m_queueLock);
            if (m_queue.empty() && !m_stopping) {
                m_writerState = WriterState::idle;
                while (!m_stopping && m_queue.empty())
                    m_queueSignal.wait(guard);
                m_writerState = WriterState::gathering;
                m_queueSignal.wait_for(guard, gatherTime, [this] { return m_stopping || m_hurry; });
            }
            m_writerState = WriterState::busy;
            if (m_queue.empty())
                return; // stopping with nothing left
            m_hurry = false;
            batch.swap(m_queue);
        }
        process(batch);
        batch.clear();
    }
}

// What a batch is formatted into; the writer keeps one from batch to batch,
// so that a busy writer does not map and fault in fresh memory for each.
struct Log::Batch {
    QByteArray text; // the batch's lines, one after another
    std::vector<qsizetype> lineEnds; // where each line of text ends
    std::vector<Entry> reported; // the entries of the records with a reporter, in order
    std::vector<std::pair<QString, QString>> fields; // the converted fields of one entry, in key order
    QString systemLine;
};

void Log::process(std::vector<Record> &batch)
{
    // A write from inside a batch (a reporter writing synchronously) or on a
    // caller's thread after the writer stopped uses buffers of its own.
    thread_local int depth = 0;
    ++depth;
    const auto leave = qScopeGuard([] { --depth; });
    if (isOnQueue() && depth == 1) {
        thread_local Batch kept;
        processInto(kept, batch);
    } else {
        Batch own;
        processInto(own, batch);
    }
}

void Log::processInto(Batch &buffers, std::vector<Record> &batch)
{
    // Formatted and sent to the system log in order, appended to the file
    // together, then handed to the reporters in order; a waiting caller is
    // released last, when its entry and every one before it is on file and reported.
    // Never destroyed, as every static the writer reads: entries may be written while the process exits.
    static const QString &version = *new QString(AppInfo::version() + QStringLiteral(" (") + AppInfo::build() + QLatin1Char(')'));
    const QString &session = sessionID();
    const QString &os = osVersion();
    const QString opKey = QStringLiteral("op");

    QByteArray &text = buffers.text;
    std::vector<qsizetype> &lineEnds = buffers.lineEnds;
    std::vector<Entry> &reported = buffers.reported;
    std::vector<std::pair<QString, QString>> &fields = buffers.fields;
    text.truncate(0);
    lineEnds.clear();
    reported.clear();
    for (const Record &record : batch) {
        if (record.isMarker)
            continue;
        fields.clear();
        for (auto it = record.fields.cbegin(); it != record.fields.cend(); ++it) {
            if (!it.value().isValid() || it.value().isNull())
                continue;
            fields.emplace_back(it.key(), scrub(TextCut::prefix(fieldText(it.value()), kFieldLimit)));
        }
        if (record.op) { // in its place by key, unless the caller gave an "op" of its own
            const auto at = std::lower_bound(fields.begin(), fields.end(), opKey,
                                             [](const auto &field, const QString &key) { return field.first < key; });
            if (at == fields.end() || at->first != opKey)
                fields.emplace(at, opKey, *record.op);
        }
        std::optional<QString> message;
        if (record.message)
            message = scrub(TextCut::prefix(*record.message, kMessageLimit));
        const QString *msg = message ? &*message : nullptr;
        const auto *fieldList = fields.empty() ? nullptr : &fields;

        char tsASCII[24];
        QString tsText;
        if (!formatTimestamp(record.msecsSinceEpoch, tsASCII))
            tsText = timestamp(QDateTime::fromMSecsSinceEpoch(record.msecsSinceEpoch, Qt::UTC));

        // The entry itself only when a reporter takes it, or when its text needs QJsonDocument's writing.
        const auto makeEntry = [&] {
            Entry entry;
            entry.ts = tsText.isNull() ? QString::fromLatin1(tsASCII, sizeof tsASCII) : tsText;
            entry.level = record.level;
            entry.cat = record.category;
            entry.event = record.event;
            entry.msg = std::move(message);
            if (!fields.empty()) {
                QMap<QString, QString> map;
                for (auto &[key, value] : fields)
                    map.insert(map.cend(), key, value);
                entry.fields = std::move(map);
            }
            entry.session = session;
            entry.version = version;
            entry.os = os;
            return entry;
        };

        if (m_systemSink) {
            QString &line = buffers.systemLine;
            line.resize(0);
            appendSystemLine(line, record.event, msg, fieldList);
            try {
                m_systemSink->emitLine(record.level, record.category, line);
            } catch (...) {
                // A failing system log must not stop the file's.
            }
        }
        const bool reports = record.reporter && *record.reporter;
        bool entryMade = false;
        if (m_fileLogging) {
            const LineParts parts{record.level, record.category, record.event, msg, tsText.isNull() ? nullptr : &tsText,
                                  QByteArrayView(tsASCII, sizeof tsASCII), session, version, os};
            if (appendLine(text, parts, fieldList)) {
                text.append('\n');
                lineEnds.push_back(text.size());
            } else {
                Entry entry = makeEntry();
                if (const QByteArray line = entry.toJSON(); !line.isEmpty()) {
                    text.append(line);
                    text.append('\n');
                    lineEnds.push_back(text.size());
                }
                if (reports) {
                    reported.push_back(std::move(entry));
                    entryMade = true;
                }
            }
        }
        if (reports && !entryMade)
            reported.push_back(makeEntry());
    }
    if (!lineEnds.empty())
        appendLines(text, lineEnds);
    size_t next = 0;
    for (const Record &record : batch) {
        if (!record.isMarker && record.reporter && *record.reporter) {
            try {
                (*record.reporter)(reported[next]);
            } catch (...) {
                // A failing reporter must neither stop the log nor leave a caller waiting.
            }
            ++next;
        }
    }
    reported.clear();
    for (Record &record : batch)
        if (record.done)
            record.done->set_value();
}

namespace {

// Writes the whole buffer; false when the file refuses it.
bool writeAll(int fd, const char *data, qsizetype left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

void Log::appendLines(const QByteArray &text, const std::vector<qsizetype> &lineEnds)
{
    const QByteArray path = QFile::encodeName(currentFilePath());
    const auto currentSize = [&path] {
        struct stat st {};
        return ::stat(path.constData(), &st) == 0 ? static_cast<qint64>(st.st_size) : qint64(0);
    };
    // The lines go out in runs that end where the file would pass its limit:
    // there the run is appended, and the file rotated before the next line.
    const auto appendRun = [&path, &text](qsizetype from, qsizetype to) {
        if (from == to)
            return;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        writeAll(fd, text.constData() + from, to - from);
        ::close(fd);
    };
    qint64 size = currentSize();
    qsizetype runStart = 0;
    qsizetype lineStart = 0;
    for (const qsizetype lineEnd : lineEnds) {
        if (size + (lineEnd - runStart) > m_maxBytes) {
            appendRun(runStart, lineStart);
            rotate();
            size = currentSize();
            runStart = lineStart;
        }
        lineStart = lineEnd;
    }
    appendRun(runStart, lineStart);
}

void Log::rotate()
{
    const QByteArray current = QFile::encodeName(currentFilePath());
    if (m_keepFiles >= 2)
        ::unlink(QFile::encodeName(rotatedFilePath(m_keepFiles - 1)).constData());
    for (int i = m_keepFiles - 2; i >= 1; --i)
        ::rename(QFile::encodeName(rotatedFilePath(i)).constData(), QFile::encodeName(rotatedFilePath(i + 1)).constData());
    if (m_keepFiles >= 2)
        ::rename(current.constData(), QFile::encodeName(rotatedFilePath(1)).constData());
    else
        ::unlink(current.constData());
}

std::optional<QString> Log::op() { return currentOp; }

Log::OpBinding::OpBinding(std::optional<QString> op) : m_previous(currentOp) { currentOp = std::move(op); }

Log::OpBinding::~OpBinding() { currentOp = std::move(m_previous); }
