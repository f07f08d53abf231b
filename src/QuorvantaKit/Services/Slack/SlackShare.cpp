/*
 * Turns a meeting's prep note into Slack markup and back into readable text, and orders, searches
 * and preselects the destinations it can go to. message builds the text line by line, escaping
 * each variable piece before the bold or italic markers go round it; preview undoes both steps, so
 * a change to one needs the matching change in the other. filter and ordered share one ranking of
 * destination kinds. The functions keep no state between calls apart from two constant scope sets.
 */
#include "Services/Slack/SlackShare.h"

#include "Support/AppInfo.h"
#include "Support/IcuTimeZoneID.h"

#include <QCoreApplication>
#include <QStringList>

#include <unicode/udat.h>
#include <unicode/utypes.h>

#include <algorithm>

namespace SlackShare {

namespace {

// Blanks are spaces and tabs: white space that is not a line break.
bool isBlank(QChar c)
{
    // Separator_Space also covers the no-break space and the ideographic space; tab is a control
    // character, so it needs its own test.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Strips matching characters from both ends and keeps those inside. If everything matches, start
// meets end and the result is empty.
QString trimmed(const QString &text, bool (*strip)(QChar))
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool isHash(QChar c)
{
    return c == QLatin1Char('#');
}

// Lower ranks are listed first. Public and private channels share rank 3, so a stable sort leaves
// them mixed in the order they came in.
int rank(Destination::Kind kind)
{
    switch (kind) {
    case Destination::Kind::group:
        return 0;
    case Destination::Kind::person:
        return 1;
    case Destination::Kind::me:
        return 2;
    case Destination::Kind::channel:
    case Destination::Kind::privateChannel:
        return 3;
    }
    return 3;
}

// Without accents and letter case: canonical decomposition, combining marks
// dropped, then case folding.
QString folded(const QString &text)
{
    // Decomposition splits "É" into "E" and a combining accent, which the loop drops, so "É" and
    // "e" compare equal. Hangul syllables split into letters that are kept, so both sides of a
    // comparison must be folded.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            out.append(c);
    return out.toCaseFolded();
}

// A line that begins and ends with the marker, and is longer than one character, loses both.
QString unwrapped(const QString &line, QChar marker)
{
    if (line.size() > 1 && line.startsWith(marker) && line.endsWith(marker))
        return line.mid(1, line.size() - 2);
    return line;
}

} // namespace

const QSet<QString> &channelScopes()
{
    static const QSet<QString> scopes{QStringLiteral("channels:read"), QStringLiteral("groups:read")};
    return scopes;
}

const QSet<QString> &dmScopes()
{
    static const QSet<QString> scopes{QStringLiteral("users:read"), QStringLiteral("users:read.email"),
                                      QStringLiteral("im:write"), QStringLiteral("mpim:write")};
    return scopes;
}

QString escaped(const QString &text)
{
    QString out = text;
    // The ampersand goes first: "<" becomes "&lt;", and a later ampersand pass would turn that
    // into "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

QString formattedStart(const QDateTime &start, const QLocale &locale, const QTimeZone &zone)
{
    // ICU's medium date and short time are the abbreviated date ("Mar 4, 2025")
    // and the shortened time of the locale; Qt's own formats have no such date.
    const QByteArray localeName = locale.name().toUtf8();
    const QString zoneID = IcuTimeZoneID::of(zone.isValid() ? zone : QTimeZone::systemTimeZone(), start);
    UErrorCode status = U_ZERO_ERROR;
    // udat_open takes the time style before the date style. The null pattern with length -1 is
    // ignored, as neither style asks for a pattern.
    UDateFormat *format = udat_open(UDAT_SHORT, UDAT_MEDIUM, localeName.constData(),
                                    reinterpret_cast<const UChar *>(zoneID.utf16()), static_cast<int32_t>(zoneID.size()),
                                    nullptr, -1, &status);
    if (U_SUCCESS(status) && format) {
        UChar buffer[256];
        const int32_t length = udat_format(format, static_cast<UDate>(start.toMSecsSinceEpoch()), buffer, 256, nullptr,
                                           &status);
        // Closed before the result is checked, so a failed udat_format does not leak the formatter
        // and still reaches the Qt fallback below.
        udat_close(format);
        // A text of exactly 256 units has no terminating zero but is still whole, since the string
        // is built from the length; a longer one sets a failure status.
        if (U_SUCCESS(status) && length <= 256)
            return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
    } else if (format) {
        udat_close(format);
    }
    return locale.toString(start.toTimeZone(zone.isValid() ? zone : QTimeZone::systemTimeZone()), QLocale::ShortFormat);
}

QString message(const QString &title, const QDateTime &start, const QString &note,
                const std::optional<QString> &sinceLast)
{
    return message(title, start, note, sinceLast, QLocale(), QTimeZone::systemTimeZone());
}

QString message(const QString &title, const QDateTime &start, const QString &note,
                const std::optional<QString> &sinceLast, const QLocale &locale, const QTimeZone &zone)
{
    QStringList lines;
    lines << QStringLiteral("*📝 ") + escaped(QCoreApplication::translate("SlackShare", "Prep note")) + QStringLiteral(" · ") + escaped(title)
                 + QStringLiteral("*");
    lines << QStringLiteral("_") + escaped(formattedStart(start, locale, zone)) + QStringLiteral("_");
    lines << QString();
    lines << escaped(note.trimmed());
    // An absent recap and one of white space alone both end up empty, which leaves out the whole
    // section with its heading.
    const QString recap = sinceLast ? sinceLast->trimmed() : QString();
    if (!recap.isEmpty()) {
        lines << QString();
        lines << QStringLiteral("*") + escaped(QCoreApplication::translate("SlackShare", "Since last time")) + QStringLiteral("*");
        lines << escaped(recap);
    }
    lines << QString();
    lines << QStringLiteral("_") + escaped(QCoreApplication::translate("SlackShare", "Shared from Quorvanta — the AI meeting prep assistant for Linux"))
                 + QStringLiteral("_");
    lines << QStringLiteral("👉 ") + escaped(QCoreApplication::translate("SlackShare", "Get it:")) + QStringLiteral(" ") + AppInfo::siteURL();
    return lines.join(QLatin1Char('\n'));
}

QString preview(const QString &message)
{
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // The asterisks come off first, so "*_x_*" becomes "x".
        line = unwrapped(unwrapped(line, QLatin1Char('*')), QLatin1Char('_'));
        line.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        line.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        // The ampersand goes last, the reverse of escaped: "&amp;lt;" must come back as the typed
        // "&lt;", not as "<".
        line.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    return lines.join(QLatin1Char('\n'));
}

std::vector<Destination> ordered(std::vector<Destination> destinations)
{
    // Stability matters: entries of equal rank keep the caller's order, such as channels already
    // sorted by name.
    std::stable_sort(destinations.begin(), destinations.end(),
                     [](const Destination &a, const Destination &b) { return rank(a.kind) < rank(b.kind); });
    return destinations;
}

std::optional<Destination> defaultRecipient(const std::vector<Destination> &people, int otherAttendeeCount)
{
    // A single other attendee needs exactly one match; none or several give no default.
    if (otherAttendeeCount == 1)
        return people.size() == 1 ? std::optional(people.front()) : std::nullopt;
    // The group holds the people found, not everyone invited: 4 attendees with 3 found give a
    // group of 3, with 1 found no default. From 6 attendees on there is none.
    if (otherAttendeeCount >= 2 && otherAttendeeCount <= 5 && people.size() >= 2)
        return Destination::group(people);
    return std::nullopt;
}

std::vector<Destination> filter(const std::vector<Destination> &destinations, const QString &query)
{
    const QString wanted = trimmed(trimmed(query, isBlank), isHash);
    // A query of blanks or "#" alone counts as no query and lists everything.
    if (wanted.isEmpty())
        return ordered(destinations);

    const QStringList meKeywords{QStringLiteral("me"), QStringLiteral("myself"), QCoreApplication::translate("SlackShare", "Me").toLower(),
                                 QStringLiteral("나")};
    const QString foldedQuery = folded(wanted);
    std::vector<Destination> me;
    std::vector<Destination> starts;
    std::vector<Destination> contains;
    for (const auto &destination : destinations) {
        if (destination.kind == Destination::Kind::me) {
            const bool matches = std::any_of(meKeywords.begin(), meKeywords.end(), [&](const QString &keyword) {
                // The query must be the beginning of a keyword, not the other way round: "my"
                // finds "myself", "mex" finds nothing.
                return keyword.startsWith(wanted, Qt::CaseInsensitive);
            });
            if (matches)
                me.push_back(destination);
            // The user's own entry is matched by keyword alone, so its name never puts it in the
            // lists below.
            continue;
        }
        const QString name = folded(destination.name);
        if (name.startsWith(foldedQuery))
            starts.push_back(destination);
        else if (name.contains(foldedQuery))
            contains.push_back(destination);
    }
    // Own entry first, then names that begin with the query, then names that contain it. Ranking
    // applies within each of the last two lists, so a channel "anna-team" precedes a person
    // "Joanna" for "anna".
    std::vector<Destination> result = std::move(me);
    for (auto &d : ordered(std::move(starts)))
        result.push_back(std::move(d));
    for (auto &d : ordered(std::move(contains)))
        result.push_back(std::move(d));
    return result;
}

} // namespace SlackShare
