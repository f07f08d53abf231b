/*
 * Maps one calendar event to a meeting, or to nothing when it should not appear or its times
 * cannot be used. The filters run first, then both times are parsed to UTC instants and checked
 * against the range that can be stored; only after that are the fields filled. Attendees are built
 * before the user's response and organizer role, because both are looked up in that list.
 * Date-times are parsed by hand at fixed positions, so near misses of the format are refused
 * rather than guessed at.
 */
#include "Models/EventMapper.h"

#include "Support/Log.h"

#include "Models/MeetingLinkDetector.h"
#include "Models/URLText.h"
#include "Support/TextUtils.h"

#include <algorithm>

namespace EventMapper {

namespace {

// Reads `count` ASCII digits at `at`; false when any is not a digit.
bool digits(QStringView text, qsizetype at, int count, int &value)
{
    // This bounds check lets callers pass positions near the end. On failure `value` may hold a
    // partial number and must not be used.
    if (at + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

std::optional<QDate> readDate(QStringView text)
{
    int year = 0, month = 0, day = 0;
    // The separators are read without a length check, so the text must have ten characters; both
    // callers make sure of that. QDate then refuses impossible days such as 30 February.
    if (!digits(text, 0, 4, year) || text.at(4) != u'-' || !digits(text, 5, 2, month) || text.at(7) != u'-'
        || !digits(text, 8, 2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

const QSet<QString> &ignoredEventTypes()
{
    static const QSet<QString> types = {QStringLiteral("workingLocation"), QStringLiteral("outOfOffice"),
                                        QStringLiteral("focusTime"), QStringLiteral("birthday")};
    return types;
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    // yyyy-MM-ddTHH:mm:ss[.fraction](Z|±HH:mm)
    const QStringView s(text);
    // Twenty characters are the 19 up to the seconds plus at least a one-letter "Z". The fixed
    // positions read below depend on this check.
    if (s.size() < 20 || s.at(10) != u'T')
        return std::nullopt;
    const auto date = readDate(s.first(10));
    int hour = 0, minute = 0, second = 0;
    if (!date || !digits(s, 11, 2, hour) || s.at(13) != u':' || !digits(s, 14, 2, minute) || s.at(16) != u':'
        || !digits(s, 17, 2, second))
        return std::nullopt;
    // A leap second written as 60 is refused too.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    qsizetype at = 19;
    int millis = 0;
    if (s.at(at) == u'.') {
        ++at;
        const qsizetype fractionStart = at;
        int scale = 100;
        while (at < s.size() && s.at(at) >= u'0' && s.at(at) <= u'9') {
            // The digits weigh 100, 10 and 1, then 0, so ".5" adds 500 ms and ".1239" adds 123:
            // further digits are accepted but cut off, not rounded.
            millis += (s.at(at).unicode() - u'0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == fractionStart)
            return std::nullopt;
    }
    // A fraction can run to the end of the text, leaving no zone designator to read.
    if (at >= s.size())
        return std::nullopt;

    int offsetSeconds = 0;
    const QChar designator = s.at(at);
    if (designator == u'Z') {
        if (at + 1 != s.size())
            return std::nullopt;
    } else if (designator == u'+' || designator == u'-') {
        int offsetHours = 0, offsetMinutes = 0;
        // The offset must fill the rest of the text exactly, so trailing characters make the whole
        // time unreadable.
        if (at + 6 != s.size() || !digits(s, at + 1, 2, offsetHours) || s.at(at + 3) != u':'
            || !digits(s, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (designator == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }

    constexpr qint64 unixEpochJulianDay = 2440588;
    // The offset is subtracted to reach UTC: 09:00 at +09:00 is 32400 - 32400 = 0 seconds into the
    // day. The arithmetic uses no local zone, so daylight saving on this machine cannot shift the
    // result.
    const qint64 seconds = (date->toJulianDay() - unixEpochJulianDay) * 86400 + hour * 3600 + minute * 60 + second
        - offsetSeconds;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + millis, Qt::UTC);
}

std::optional<QDateTime> parseDay(const QString &text, const QTimeZone &zone)
{
    // This must come before readDate, which relies on the length. It also refuses a date followed
    // by a time.
    if (text.size() != 10)
        return std::nullopt;
    const auto date = readDate(text);
    if (!date)
        return std::nullopt;
    // The first instant of the day: midnight, or the end of a gap that swallows it.
    const QDateTime start = date->startOfDay(zone);
    if (!start.isValid())
        return std::nullopt;
    return start.toUTC();
}

namespace {

// Instants the record files can write and read back: years 1 to 9999.
bool isStorable(const QDateTime &time)
{
    // The year is taken in UTC, so an offset can push a time near either limit out of the range.
    const int year = time.toUTC().date().year();
    return time.isValid() && year >= 1 && year <= 9999;
}

std::optional<QDateTime> readTime(const GCalTime &time, const QTimeZone &zone)
{
    // A date-time takes precedence over a date. If it cannot be read, the date is not tried and
    // the event is dropped.
    if (time.dateTime)
        return parseDateTime(*time.dateTime);
    if (time.date)
        return parseDay(*time.date, zone);
    return std::nullopt;
}

} // namespace

std::optional<Meeting> meeting(const GCalEvent &event, const QString &calendarID, const QTimeZone &zone)
{
    if (event.status == QStringLiteral("cancelled"))
        return std::nullopt;
    if (event.eventType && ignoredEventTypes().contains(*event.eventType))
        return std::nullopt;
    if (!event.start || !event.end)
        return std::nullopt;
    const auto start = readTime(*event.start, zone);
    if (!start)
        return std::nullopt;
    const auto end = readTime(*event.end, zone);
    if (!end)
        return std::nullopt;
    // A time outside years 1 to 9999 (an invitation ending 9999-12-31 in a
    // zone west of UTC) could not be stored with the day: skip the event.
    if (!isStorable(*start) || !isStorable(*end)) {
        // Of the reasons to drop an event, only this one is logged; the earlier returns are
        // silent.
        Log::shared().write(Log::Level::warning, Log::Category::calendar, QStringLiteral("event.skipped"),
                            QStringLiteral("time outside years 1 to 9999"),
                            {{QStringLiteral("event"), Log::ref(event.id)}, {QStringLiteral("calendar"), Log::ref(calendarID)}});
        return std::nullopt;
    }

    Meeting m;
    if (event.attendees) {
        m.attendees.reserve(event.attendees->size());
        for (const GCalAttendee &attendee : *event.attendees) {
            // Attendees without an address are left out, as Attendee has no way to mark one as
            // missing.
            if (!attendee.email)
                continue;
            // The values are matched to the fields of Attendee by position. Reordering its three
            // flags would still compile but mix up self, resource and organizer.
            m.attendees.push_back(Attendee{*attendee.email, attendee.displayName, attendee.responseStatus,
                                           attendee.isSelf.value_or(false), attendee.resource.value_or(false),
                                           attendee.organizer.value_or(false), std::nullopt});
        }
    }

    // The calendar is part of the id, so the same event read from two calendars gives two distinct
    // meetings.
    m.id = calendarID + u'|' + event.id;
    m.eventID = event.id;
    m.calendarID = calendarID;
    m.iCalUID = event.iCalUID;

    const QString title = trimmedOrEmpty(event.summary);
    m.title = title.isEmpty() ? QStringLiteral("(No title)") : title;

    m.start = *start;
    // An end before the start is raised to the start: 10:00 to 09:00 becomes a meeting of zero
    // length at 10:00, so durations are never negative.
    m.end = *start >= *end ? *start : *end;
    // Only the start decides; an event whose start has just a date is all-day.
    m.isAllDay = !event.start->dateTime.has_value();

    if (const QString location = trimmedOrEmpty(event.location); !location.isEmpty())
        m.location = location;
    if (event.description) {
        // Trimming follows the conversion, so a description that converts to blanks leaves the
        // details absent.
        if (const QString details = TextUtils::plainText(*event.description).trimmed(); !details.isEmpty())
            m.details = details;
    }

    if (event.organizer)
        m.organizerEmail = event.organizer->email;
    // The first attendee marked as self decides, even when that entry has no response.
    for (const Attendee &attendee : m.attendees) {
        if (attendee.isSelf) {
            m.selfResponse = attendee.response;
            break;
        }
    }

    // The detector gets the event's raw location and description, not the cleaned texts stored
    // above.
    m.joinURL = MeetingLinkDetector::joinURL(event.conferenceData, event.hangoutLink, event.location, event.description);
    if (event.htmlLink)
        m.htmlLink = URLText::read(*event.htmlLink);
    m.updated = event.updated;

    if (event.organizer && event.organizer->isSelf.value_or(false)) {
        m.isOrganizedByMe = true;
    } else {
        // Without the organizer's own self flag, the user still counts as organizer if one
        // attendee entry carries both flags; two separate entries with one flag each do not count.
        m.isOrganizedByMe = std::any_of(m.attendees.begin(), m.attendees.end(),
                                        [](const Attendee &a) { return a.isSelf && a.isOrganizer; });
    }
    m.recurringEventID = event.recurringEventId;
    return m;
}

} // namespace EventMapper
