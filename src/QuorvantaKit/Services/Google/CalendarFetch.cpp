/*
 * Fills the gaps of a partly failed calendar fetch with meetings from an earlier one and supplies
 * the notice to show when that happens. Both methods judge staleness by failedCalendars and
 * listFailed and leave the fetch itself unchanged.
 */
#include "Services/Google/CalendarFetch.h"

#include "Services/Google/CalendarService.h"

#include <QCoreApplication>

std::vector<Meeting> CalendarFetch::merged(const std::vector<Meeting> &keeping, const QDateTime &from,
                                           const QDateTime &to) const
{
    std::vector<Meeting> all = meetings;
    for (const auto &meeting : keeping) {
        // The window is open at both ends: with `from` at 10:00, a meeting from 9:00 to 10:00 is
        // left out.
        if (!(meeting.start < to && meeting.end > from))
            continue;
        // When the list failed only "primary" was asked for, so earlier meetings of other
        // calendars are kept even though those calendars are not in failedCalendars. Earlier
        // meetings of a calendar that was read are dropped, or deleted ones would come back.
        const bool stale = failedCalendars.contains(meeting.calendarID) ||
                           (listFailed && meeting.calendarID != QLatin1String("primary"));
        if (stale)
            all.push_back(meeting);
    }
    auto out = CalendarService::deduplicate(std::move(all));
    CalendarService::sortMeetings(out);
    return out;
}

std::optional<QString> CalendarFetch::staleNotice() const
{
    if (failedCalendars.isEmpty() && !listFailed)
        return std::nullopt;
    return QCoreApplication::translate("CalendarFetch", "Some calendars didn't update. Showing their last known meetings.");
}
