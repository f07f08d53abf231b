/*
 * Chooses how a meeting's row looks and which controls it offers. phase() compares the meeting
 * with the given time, and marker, right-hand control, preview, travel warning and opacity build
 * on its answer. Pass the same now to all of them for one drawing of a row, so that these parts
 * agree.
 */
#include "Presentation/AgendaRowContent.h"

#include "Models/AttendeeNames.h"
#include "Support/MapProvider.h"

AgendaRowContent::Phase AgendaRowContent::phase(const Meeting &meeting, const QDateTime &now)
{
    // The end is tested first and both bounds count as reached: a meeting from 9:00 to 10:00 is
    // live at 9:00 and ended at 10:00. One of zero length goes from upcoming straight to ended.
    if (meeting.end <= now)
        return Phase::ended;
    if (meeting.start <= now)
        return Phase::live;
    return Phase::upcoming;
}

bool AgendaRowContent::isHosting(const Meeting &meeting)
{
    // A meeting organized by the user without other attendees does not count as hosted.
    return meeting.isOrganizedByMe && !meeting.otherAttendees().empty();
}

AgendaRowContent::Marker AgendaRowContent::marker(const Meeting &meeting, const QDateTime &now)
{
    // Hosting outranks the phase, so a hosted meeting keeps its badge when it is live or over.
    if (isHosting(meeting))
        return Marker::hostBadge;
    switch (phase(meeting, now)) {
    case Phase::live:
        return Marker::liveDot;
    case Phase::ended:
        return Marker::endedDot;
    case Phase::upcoming:
        break;
    }
    return Marker::upcomingDot;
}

bool AgendaRowContent::hoverShowsJoin(const Meeting &meeting, const QDateTime &now)
{
    return meeting.joinURL && phase(meeting, now) != Phase::ended;
}

AgendaRowContent::Trailing AgendaRowContent::trailing(const Meeting &meeting, const QDateTime &now, bool hovering,
                                                      bool isExpanded)
{
    // Hovering or an open row wins even after the end; hoverShowsJoin() then decides about the
    // join button.
    if (hovering || isExpanded)
        return Trailing::hoverButtons;
    const Phase p = phase(meeting, now);
    if (p == Phase::live)
        return Trailing::now;
    // Live meetings have returned above, so this button appears for upcoming ones.
    if (meeting.joinURL && p != Phase::ended)
        return Trailing::join;
    return Trailing::none;
}

std::optional<QString> AgendaRowContent::subtitle(const Meeting &meeting, const MeetingPlace &place)
{
    if (auto names = AttendeeNames::summary(meeting.otherAttendees(), 2))
        return names;
    if (auto service = meeting.joinServiceName())
        return service;
    return place.room;
}

bool AgendaRowContent::showsPreview(const Meeting &meeting, const QDateTime &now, bool isExpanded,
                                    const std::optional<PrepState> &state)
{
    if (isExpanded)
        return false;
    // An ended meeting with a note state still gets its preview; one without has nothing to
    // prepare for.
    return !(phase(meeting, now) == Phase::ended && !state);
}

std::optional<TravelWarning> AgendaRowContent::shownTravel(const Meeting &meeting, const QDateTime &now,
                                                           const std::optional<TravelWarning> &travel)
{
    if (phase(meeting, now) == Phase::ended)
        return std::nullopt;
    return travel;
}

qreal AgendaRowContent::opacity(const Meeting &meeting, const QDateTime &now, bool isExpanded)
{
    return phase(meeting, now) == Phase::ended && !isExpanded ? 0.5 : 1.0;
}

QString AgendaRowContent::timeText(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return locale.toString(instant.toTimeZone(zone).time(), QLocale::ShortFormat);
}

QString AgendaRowContent::mapHelp(const QString &place)
{
    // Both values go into one arg() call, so a "%1" inside the place text is not replaced in turn.
    return tr("Open in %1: %2").arg(MapProvider::label(MapProvider::forPlace(place)), place);
}

QString AgendaRowContent::nowText()
{
    return tr("Now");
}

QString AgendaRowContent::prepHelp()
{
    return tr("Prep note");
}

QString AgendaRowContent::joinActionName()
{
    return tr("Join");
}
