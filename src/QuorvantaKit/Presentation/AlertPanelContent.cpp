/*
 * Builds an alert's countdown and details line from the arguments alone and keeps no state, so a
 * running countdown comes from calling again with a later `now`.
 */
#include "Presentation/AlertPanelContent.h"

#include "Models/AttendeeNames.h"

#include <QStringList>

#include <cmath>

qint64 AlertPanelContent::secondsToStart(const QDateTime &start, const QDateTime &now)
{
    const double seconds = double(start.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 1000.0;
    return static_cast<qint64>(std::llround(seconds));
}

QString AlertPanelContent::countdown(const QDateTime &start, const QDateTime &now)
{
    const qint64 s = secondsToStart(start, now);
    if (s >= 1) {
        const QString clock = QString::asprintf("%lld:%02lld", s / 60, s % 60);
        return tr("Starts in %1").arg(clock);
    }
    // At -60 the division below already gives 1, so "Started 0 min ago" never appears; -119 still
    // gives 1 and -120 gives 2.
    if (s >= -59)
        return tr("Starting now");
    return tr("Started %1 min ago").arg((-s) / 60);
}

QString AlertPanelContent::detailsLine(const Meeting &meeting, const QTimeZone &zone, const QLocale &locale)
{
    QStringList parts;
    parts << (meeting.isAllDay ? tr("All day") : meeting.promptTimeRangeText(zone, locale));
    // The names and the service are optional: an absent one adds no part, so no separator is left
    // dangling.
    if (const auto names = AttendeeNames::summary(meeting.otherAttendees(), 2))
        parts << *names;
    if (const auto service = meeting.joinServiceName())
        parts << *service;
    return parts.join(QStringLiteral(" \u00B7 "));
}
