/*
 * Builds the text forms of a log entry by appending to a buffer the caller owns. The JSON line is
 * written piece by piece in a fixed member order; if one text cannot be encoded, the whole line is
 * taken back and the caller learns of it through the result. Each form has one template that
 * serves both field containers, with small accessors hiding how their iterators differ. Time
 * stamps take a fast integer path, and Qt's date classes handle the times outside its range. The
 * only state kept between calls is a per-thread cache of the last formatted second, so no lock is
 * needed.
 */
#include "Support/LogLine.h"

#include <cstdio>
#include <cstring>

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
    // Taken after the resize, which may move the data. The writes through p are unchecked and rely
    // on the room reserved above.
    char *const begin = out.data();
    char *p = begin + mark;
    *p++ = '"';
    while (src != end) {
        const char16_t u = *src++;
        if (u < 0x80) {
            // Printable ASCII, the common case, is copied as it is; what falls through needs a
            // backslash.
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
            // Consumes the second unit too. The pair D83D DE00 is U+1F600 and becomes the four
            // bytes F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            *p++ = char(0xf0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3f));
            *p++ = char(0x80 | ((c >> 6) & 0x3f));
            *p++ = char(0x80 | (c & 0x3f));
        } else {
            // A high surrogate without its low one, or a low one alone. Cutting back to the mark
            // also removes the opening quote.
            out.truncate(mark);
            return false;
        }
    }
    *p++ = '"';
    // The length counts from the start of the buffer, so what stood before the mark is kept.
    out.truncate(p - begin);
    return true;
}

// Vector iterators point to pairs while QMap iterators have key() and value(); these overloads let
// the templates below treat both alike. The references stay valid only as long as the container's
// element.
const QString &keyOf(std::vector<std::pair<QString, QString>>::const_iterator it) { return it->first; }
const QString &valueOf(std::vector<std::pair<QString, QString>>::const_iterator it) { return it->second; }
const QString &keyOf(QMap<QString, QString>::const_iterator it) { return it.key(); }
const QString &valueOf(QMap<QString, QString>::const_iterator it) { return it.value(); }

// The members are written in ascending key order: cat, event, fields, level, msg, os, session, ts,
// version. A new member must go in at its sorted place. Fields are written in the container's
// order, so a vector must arrive sorted and without duplicate keys.
template <typename FieldList>
bool appendLineOf(QByteArray &out, const LogLine::Parts &e, const FieldList *fields)
{
    const qsizetype mark = out.size();
    // Keys are copied without escaping, and keyLength must match the literal.
    const auto member = [&out](const char *key, qsizetype keyLength, QStringView value) {
        out.append('"');
        out.append(key, keyLength);
        out.append("\":", 2);
        return appendJSONString(out, value);
    };
    // appendJSONString() takes back only its own text; this also removes the members written
    // before it, so no partial line is left in the buffer.
    const auto fail = [&out, mark] {
        out.truncate(mark);
        return false;
    };
    out.append("{\"cat\":\"", 8);
    out.append(Log::rawName(e.cat));
    out.append("\",", 2);
    if (!member("event", 5, e.event))
        return fail();
    // Without fields the member is left out altogether, not written as an empty object.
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
    out.append(Log::rawName(e.level));
    out.append('"');
    // A null message leaves the member out; an empty one is still written, as "msg":"".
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

// Event "sync" with message "done" and fields a=1 and b=2 adds "sync — done a=1 b=2". Values go in
// raw, without quotes or escapes.
template <typename FieldList>
void appendSystemLineOf(QString &line, const QString &event, const QString *message, const FieldList *fields)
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

namespace LogLine {

bool append(QByteArray &out, const Parts &parts, const FieldPairs *fields) { return appendLineOf(out, parts, fields); }

bool append(QByteArray &out, const Parts &parts, const QMap<QString, QString> *fields)
{
    return appendLineOf(out, parts, fields);
}

void appendSystemLine(QString &line, const QString &event, const QString *message, const FieldPairs *fields)
{
    appendSystemLineOf(line, event, message, fields);
}

void appendSystemLine(QString &line, const QString &event, const QString *message, const QMap<QString, QString> *fields)
{
    appendSystemLineOf(line, event, message, fields);
}

bool formatTimestamp(qint64 msecs, char (&out)[24])
{
    constexpr qint64 limit = 253402300800000; // 10000-01-01T00:00:00Z
    // Negative times would make the divisions below round toward zero and yield negative parts;
    // from the limit on, the year no longer fits in four digits.
    if (msecs < 0 || msecs >= limit)
        return false;
    // No accepted time has second -1, so the first call on each thread fills the cache.
    thread_local qint64 cachedSecond = -1;
    thread_local char cached[20];
    const qint64 second = msecs / 1000;
    if (second != cachedSecond) {
        // Days to civil date (proleptic Gregorian), from the era-based algorithm.
        const qint64 days = second / 86400;
        const int inDay = int(second % 86400);
        // Counts days from 0000-03-01, so that a leap day falls at the end of its year; an era is
        // 400 years, or 146097 days. For 2026-03-02, days is 20514, z 739982, era 5 and doe 9497;
        // then yoe is 26, doy 1 and mp 0, which gives day 2, month 3 and year 2026.
        const qint64 z = days + 719468;
        const qint64 era = z / 146097;
        const int doe = int(z - era * 146097);
        const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        // Months are numbered from March as 0. (153 * mp + 2) / 5 is the day of the year on which
        // month mp begins: 0, 31, 61 and so on.
        const int mp = (5 * doy + 2) / 153;
        const int day = doy - (153 * mp + 2) / 5 + 1;
        const int month = mp < 10 ? mp + 3 : mp - 9;
        // January and February close the year that began the March before, so they belong to the
        // next calendar year.
        const int year = int(yoe + era * 400) + (month <= 2 ? 1 : 0);
        // Writes exactly two digits, so the value must be from 0 to 99; the year is therefore
        // split into two halves.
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
    // Copies everything up to and including the dot. Neither array ends in a null character, so
    // users of the result must go by its length.
    std::memcpy(out, cached, 20);
    const int milli = int(msecs % 1000);
    out[20] = char('0' + milli / 100);
    out[21] = char('0' + milli / 10 % 10);
    out[22] = char('0' + milli % 10);
    out[23] = 'Z';
    return true;
}

QString timestamp(const QDateTime &date)
{
    char fast[24];
    if (formatTimestamp(date.toMSecsSinceEpoch(), fast))
        return QString::fromLatin1(fast, sizeof fast);
    // Reached for times before 1970 or from the year 10000 on; one millisecond before 1970 gives
    // "1969-12-31T23:59:59.999Z".
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second(), t.msec());
    return QString::fromLatin1(buffer);
}

} // namespace LogLine
