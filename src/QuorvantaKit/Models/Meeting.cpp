/*
 * Holds the logic of a calendar meeting: whether it takes the user's time, the keys derived from
 * it, its display text, and its JSON form and hash. alertKey() and prepVersion() both build on the
 * start in whole seconds, so a change below one second alters neither. toJSON() and fromJSON()
 * mirror each other and must change together. The hash follows the equality declared in the
 * header, so a new field should be considered in all of these places.
 */
#include "Models/Meeting.h"

#include "Models/RecordJSON.h"
#include "Support/JSONReader.h"
#include "Support/Log.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// Seconds since 1970, truncated toward zero.
QString wholeSeconds(const QDateTime &instant)
{
    return QString::number(instant.toMSecsSinceEpoch() / 1000);
}

// Orders by Unicode scalar values, not UTF-16 units (they differ above the BMP).
bool scalarLess(const QString &a, const QString &b)
{
    // Surrogates make the two orders differ: U+1F600 starts with unit D83D and would sort before
    // U+FF5E in UTF-16, but comes after it here.
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

} // namespace

bool Meeting::isDeclined() const
{
    // An exact, case-sensitive comparison; an unset response equals no text, so it gives false.
    return selfResponse == QLatin1String("declined");
}

bool Meeting::isAttended() const { return !isAllDay && !isDeclined(); }

QString Meeting::alertKey() const
{
    // A start of 1700000000900 ms gives "1700000000" after the "@".
    return id + u'@' + wholeSeconds(start);
}

QString Meeting::prepVersion() const
{
    QStringList emails;
    emails.reserve(attendees.size());
    for (const Attendee &attendee : attendees)
        emails << attendee.email.toLower();
    // Sorting the lowered addresses makes the fingerprint independent of the order in which the
    // calendar lists the attendees.
    std::sort(emails.begin(), emails.end(), scalarLess);

    // A control character between the fields keeps their borders visible: details "a" with no
    // location joins differently from no details with location "a". Absent and empty text give the
    // same result.
    const QChar separator(0x1F);
    const QString joined = title + separator + wholeSeconds(start) + separator + wholeSeconds(end) + separator
        + details.value_or(QString()) + separator + location.value_or(QString()) + separator
        + emails.join(u',');
    // The start is appended in plain form as well, so meetings starting in different seconds get
    // different versions whatever the reference is.
    return Log::ref(joined) + u'@' + wholeSeconds(start);
}

std::vector<Attendee> Meeting::otherAttendees() const
{
    std::vector<Attendee> out;
    for (const Attendee &attendee : attendees) {
        if (!attendee.isSelf && !attendee.isResource)
            out.push_back(attendee);
    }
    return out;
}

std::optional<QString> Meeting::joinServiceName() const
{
    if (!joinURL)
        return std::nullopt;
    return MeetingProvider(*joinURL).name();
}

QString Meeting::promptTimeRangeText(const QTimeZone &zone, const QLocale &locale) const
{
    if (isAllDay)
        return QStringLiteral("All day");
    // The stored times are UTC, so each is moved to the zone before its time of day is taken. No
    // date is shown: a meeting over midnight reads like 23:30 to 00:30.
    const QString from = locale.toString(start.toTimeZone(zone).time(), QLocale::ShortFormat);
    const QString to = locale.toString(end.toTimeZone(zone).time(), QLocale::ShortFormat);
    return from + QStringLiteral(" \u2013 ") + to;
}

const Meeting &Meeting::placeholder()
{
    // Built on the first call and then shared, so the returned reference stays valid and callers
    // can hold on to it.
    static const Meeting meeting = [] {
        Meeting m;
        m.id = QStringLiteral("placeholder");
        m.eventID = QStringLiteral("placeholder");
        m.calendarID = QStringLiteral("primary");
        // A fixed instant instead of the clock keeps the placeholder equal to itself from run to
        // run; the end equals the start, so it has no length.
        m.start = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        m.end = m.start;
        return m;
    }();
    return meeting;
}

QJsonObject Meeting::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("eventID"), eventID);
    object.insert(QStringLiteral("calendarID"), calendarID);
    RecordJSON::put(object, QStringLiteral("iCalUID"), iCalUID);
    object.insert(QStringLiteral("title"), title);
    // Milliseconds are not written, so a meeting whose start has them does not compare equal after
    // a round trip.
    object.insert(QStringLiteral("start"), iso8601(start));
    object.insert(QStringLiteral("end"), iso8601(end));
    object.insert(QStringLiteral("isAllDay"), isAllDay);
    RecordJSON::put(object, QStringLiteral("location"), location);
    RecordJSON::put(object, QStringLiteral("details"), details);
    QJsonArray list;
    for (const Attendee &attendee : attendees)
        list.append(attendee.toJSON());
    // Written even when empty, because fromJSON() requires the "attendees" array.
    object.insert(QStringLiteral("attendees"), list);
    RecordJSON::put(object, QStringLiteral("organizerEmail"), organizerEmail);
    RecordJSON::put(object, QStringLiteral("selfResponse"), selfResponse);
    RecordJSON::put(object, QStringLiteral("joinURL"), joinURL);
    RecordJSON::put(object, QStringLiteral("htmlLink"), htmlLink);
    RecordJSON::put(object, QStringLiteral("updated"), updated);
    object.insert(QStringLiteral("isOrganizedByMe"), isOrganizedByMe);
    RecordJSON::put(object, QStringLiteral("recurringEventID"), recurringEventID);
    return object;
}

Meeting Meeting::fromJSON(const JSONReader &reader)
{
    Meeting m;
    // The required reads here must match the keys that toJSON() writes unconditionally; making
    // another field required would reject records saved without it.
    m.id = reader.string(QStringLiteral("id"));
    m.eventID = reader.string(QStringLiteral("eventID"));
    m.calendarID = reader.string(QStringLiteral("calendarID"));
    m.iCalUID = reader.optionalString(QStringLiteral("iCalUID"));
    m.title = reader.string(QStringLiteral("title"));
    m.start = reader.date(QStringLiteral("start"));
    m.end = reader.date(QStringLiteral("end"));
    m.isAllDay = reader.boolean(QStringLiteral("isAllDay"));
    m.location = reader.optionalString(QStringLiteral("location"));
    m.details = reader.optionalString(QStringLiteral("details"));
    for (const JSONReader &item : reader.array(QStringLiteral("attendees")))
        m.attendees.push_back(Attendee::fromJSON(item));
    m.organizerEmail = reader.optionalString(QStringLiteral("organizerEmail"));
    m.selfResponse = reader.optionalString(QStringLiteral("selfResponse"));
    m.joinURL = RecordJSON::optionalURL(reader, QStringLiteral("joinURL"));
    m.htmlLink = RecordJSON::optionalURL(reader, QStringLiteral("htmlLink"));
    m.updated = reader.optionalString(QStringLiteral("updated"));
    m.isOrganizedByMe = reader.boolean(QStringLiteral("isOrganizedByMe"));
    m.recurringEventID = reader.optionalString(QStringLiteral("recurringEventID"));
    return m;
}

size_t qHash(const Meeting &m, size_t seed) noexcept
{
    // Instants are hashed as milliseconds since the epoch, in line with QDateTime equality, which
    // compares the moment and not its representation.
    seed = qHashMulti(seed, m.id, m.eventID, m.calendarID, m.iCalUID.value_or(QString()), m.title,
                      m.start.toMSecsSinceEpoch(), m.end.toMSecsSinceEpoch(), m.isAllDay, m.isOrganizedByMe);
    // An absent field hashes like an empty one. That is allowed: equal meetings still hash
    // equally, and operator== separates the rest.
    seed = qHashMulti(seed, m.location.value_or(QString()), m.details.value_or(QString()),
                      m.organizerEmail.value_or(QString()), m.selfResponse.value_or(QString()),
                      m.joinURL.value_or(QUrl()), m.htmlLink.value_or(QUrl()), m.updated.value_or(QString()),
                      m.recurringEventID.value_or(QString()));
    // Each hash seeds the next, so the attendees' order counts, as it does when the vectors are
    // compared.
    for (const Attendee &attendee : m.attendees)
        seed = qHash(attendee, seed);
    return seed;
}
