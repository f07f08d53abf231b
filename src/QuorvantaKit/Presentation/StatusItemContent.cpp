/*
 * Picks the tray symbol and title by testing conditions in order, the first that holds returning.
 * MenuBarTitle chooses the meeting and words its text; the code here decides the symbol and
 * whether that text is shown.
 */
#include "Presentation/StatusItemContent.h"

StatusItemContent StatusItemContent::resolve(bool signedIn, const std::vector<Meeting> &meetings, const QDateTime &now,
                                             bool showNextMeeting, const QTimeZone &zone,
                                             const MenuBarTitle::WidthMeasure &measure)
{
    if (!signedIn)
        return {QStringLiteral("calendar.badge.exclamationmark"), std::nullopt};
    const MenuBarTitle resolved = MenuBarTitle::resolve(meetings, now, handoffSeconds);
    if (resolved.isFree())
        return {freeDaySymbol, std::nullopt};
    if (resolved.isLive()) {
        return {QStringLiteral("person.2.wave.2.fill"),
                showNextMeeting ? resolved.text(measure, zone) : std::nullopt};
    }
    // Without titles an upcoming meeting gets this one symbol, however near it is.
    if (!showNextMeeting)
        return {QStringLiteral("calendar.badge.clock"), std::nullopt};
    if (resolved.minutesUntilStart(now))
        return {QStringLiteral("hourglass.tophalf.filled"), resolved.text(now, measure, zone)};
    // Free and live have returned by now. The hour is the zone's: 11:59 gives sunrise, 12:00
    // sunset.
    const int hour = resolved.meetingValue()->start.toTimeZone(zone).time().hour();
    return {hour < 12 ? QStringLiteral("sunrise.fill") : QStringLiteral("sunset"), resolved.text(measure, zone)};
}
