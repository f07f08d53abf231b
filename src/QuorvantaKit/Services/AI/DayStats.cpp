/*
 * Reduces a day's meetings to counts, minutes and one free window, and converts the result to and
 * from JSON. The computation first filters and sorts the meetings, then takes the totals in one
 * pass and looks for the longest gap in a second. The second pass relies on the order by start, as
 * does the first start.
 */
#include "Services/AI/DayStats.h"

#include "Services/AI/ZonedTime.h"
#include "Support/JSONReader.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// The last non-empty piece after an "@", lower-cased; an address without one is its own domain.
QString domainOf(const QString &address)
{
    const QStringList pieces = address.split(u'@', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last().toLower();
}

bool isExternal(const Meeting &meeting, const QString &ownDomain)
{
    for (const auto &attendee : meeting.otherAttendees()) {
        // An attendee without an address says nothing about the domain, so it does not make the
        // meeting external.
        if (attendee.email.isEmpty())
            continue;
        if (domainOf(attendee.email) != ownDomain)
            return true;
    }
    return false;
}

void putDate(QJsonObject &object, const QString &key, const std::optional<QDateTime> &date, BriefDateCoding coding)
{
    if (date)
        object.insert(key, BriefDates::write(*date, coding));
}

} // namespace

DayStats DayStats::compute(const std::vector<Meeting> &meetings, const QDateTime &day,
                           const std::optional<QString> &selfEmail, const QTimeZone &zone)
{
    // Pointers into the caller's vector avoid copying meetings; they are used only within this
    // call.
    std::vector<const Meeting *> counted;
    for (const auto &meeting : meetings) {
        if (meeting.isAttended())
            counted.push_back(&meeting);
    }
    std::stable_sort(counted.begin(), counted.end(),
                     [](const Meeting *a, const Meeting *b) { return a->start < b->start; });

    DayStats stats;
    stats.count = qint64(counted.size());
    // Without the user's address every attendee's domain would differ from the empty one, so
    // externalCount stays 0 instead.
    const bool knowsOwnDomain = selfEmail && !selfEmail->isEmpty();
    const QString ownDomain = knowsOwnDomain ? domainOf(*selfEmail) : QString();
    for (const Meeting *meeting : counted) {
        // Truncation is per meeting: two meetings of 90 seconds add 1 minute each, 2 in all, not
        // 3.
        stats.totalMinutes += meeting->start.secsTo(meeting->end) / 60; // truncated toward zero
        if (knowsOwnDomain && isExternal(*meeting, ownDomain))
            ++stats.externalCount;
        if (meeting->isOrganizedByMe && !meeting->otherAttendees().empty())
            ++stats.hostingCount;
    }
    if (!counted.empty())
        stats.firstStart = counted.front()->start;

    // The free window: the longest gap of the working day between the busy
    // stretches, the earliest of equal ones.
    const QDate date = day.toTimeZone(zone).date();
    const QDateTime dayStart = date.startOfDay(zone).toUTC();
    // The fallbacks are 9 and 18 hours of elapsed time after the day's start, used when the zone
    // gives no instant for the wall-clock time.
    const QDateTime workStart = ZonedTime::at(date, QTime(9, 0), zone).value_or(dayStart.addSecs(32400));
    const QDateTime workEnd = ZonedTime::at(date, QTime(18, 0), zone).value_or(dayStart.addSecs(64800));

    // The cursor is the end of the busy time seen so far. With meetings at 10:00-11:00,
    // 10:30-12:00 and 15:00-15:30 the gaps are 9:00-10:00, 12:00-15:00 and 15:30-18:00, and
    // 12:00-15:00 wins.
    QDateTime cursor = workStart;
    std::optional<std::pair<QDateTime, QDateTime>> best;
    auto consider = [&best](const QDateTime &from, const QDateTime &to) {
        const qint64 length = from.secsTo(to);
        // The first gap needs a positive length; later ones must be strictly longer, which keeps
        // the earliest of equals.
        if (!best ? length > 0 : length > best->first.secsTo(best->second))
            best = std::make_pair(from, to);
    };
    for (const Meeting *meeting : counted) {
        if (!(meeting->end > workStart && meeting->start < workEnd))
            continue;
        if (meeting->start > cursor)
            consider(cursor, meeting->start);
        // The maximum keeps a short meeting inside a longer one from moving the cursor back and
        // opening a false gap.
        cursor = std::max(cursor, meeting->end);
    }
    // A meeting that runs past 18:00 leaves the cursor beyond the end, so no closing gap is
    // considered.
    if (workEnd > cursor)
        consider(cursor, workEnd);
    // 2700 seconds are 45 minutes; a gap of exactly that length qualifies. Both ends are set
    // together.
    if (best && best->first.secsTo(best->second) >= 2700) {
        stats.freeStart = best->first.toUTC();
        stats.freeEnd = best->second.toUTC();
    }
    return stats;
}

QString DayStats::hoursText() const
{
    // 120 minutes give "2 h" and 90 give "1.5 h". The decimal form is rounded, so 61 minutes read
    // "1.0 h".
    if (totalMinutes % 60 == 0)
        return QCoreApplication::translate("DayStats", "%1 h", "whole hours").arg(totalMinutes / 60);
    const double hours = double(totalMinutes) / 60.0;
    return QCoreApplication::translate("DayStats", "%1 h", "hours with one decimal").arg(QString::asprintf("%.1f", hours));
}

QJsonObject DayStats::toJSON(BriefDateCoding coding) const
{
    QJsonObject object{{QStringLiteral("count"), count},
                       {QStringLiteral("totalMinutes"), totalMinutes},
                       {QStringLiteral("hostingCount"), hostingCount},
                       {QStringLiteral("externalCount"), externalCount}};
    putDate(object, QStringLiteral("firstStart"), firstStart, coding);
    putDate(object, QStringLiteral("freeStart"), freeStart, coding);
    putDate(object, QStringLiteral("freeEnd"), freeEnd, coding);
    return object;
}

DayStats DayStats::fromJSON(const JSONReader &reader, BriefDateCoding coding)
{
    // The dates must be read with the coding they were written in.
    DayStats stats;
    stats.count = reader.integer(QStringLiteral("count"));
    stats.totalMinutes = reader.integer(QStringLiteral("totalMinutes"));
    stats.firstStart = BriefDates::readOptional(reader, QStringLiteral("firstStart"), coding);
    stats.hostingCount = reader.integer(QStringLiteral("hostingCount"));
    stats.externalCount = reader.integer(QStringLiteral("externalCount"));
    stats.freeStart = BriefDates::readOptional(reader, QStringLiteral("freeStart"), coding);
    stats.freeEnd = BriefDates::readOptional(reader, QStringLiteral("freeEnd"), coding);
    return stats;
}
