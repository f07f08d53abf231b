#pragma once

#include "App/PrepState.h"
#include "Models/Meeting.h"
#include "Presentation/MeetingPlace.h"
#include "Services/Places/TravelWarning.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The choices of one meeting row of the day list, all against the model's
// current time: whether it is upcoming, live or over, what its marker, second
// line and right-hand control are, and when it fades.
class AgendaRowContent {
    Q_DECLARE_TR_FUNCTIONS(AgendaRow)
public:
    enum class Phase { upcoming, live, ended };
    enum class Marker { hostBadge, liveDot, endedDot, upcomingDot };
    // The right-hand control: the hover buttons, "Now", a join button, or nothing.
    enum class Trailing { hoverButtons, now, join, none };

    static Phase phase(const Meeting &meeting, const QDateTime &now);
    static bool isHosting(const Meeting &meeting);
    static Marker marker(const Meeting &meeting, const QDateTime &now);
    static Trailing trailing(const Meeting &meeting, const QDateTime &now, bool hovering, bool isExpanded);
    // The join button among the hover buttons: a join link and not over yet.
    static bool hoverShowsJoin(const Meeting &meeting, const QDateTime &now);
    // The second line: up to two attendee names, else the join service, else
    // the location when the place row does not show it already.
    static std::optional<QString> subtitle(const Meeting &meeting, const MeetingPlace &place);
    // The preview shows while closed, except for an ended meeting that has no note state.
    static bool showsPreview(const Meeting &meeting, const QDateTime &now, bool isExpanded,
                             const std::optional<PrepState> &state);
    // The travel warning shows only until the meeting ends.
    static std::optional<TravelWarning> shownTravel(const Meeting &meeting, const QDateTime &now,
                                                    const std::optional<TravelWarning> &travel);
    // An ended meeting fades to half unless it is open.
    static qreal opacity(const Meeting &meeting, const QDateTime &now, bool isExpanded);
    // The start as hour and minute in the locale's short form ("9:30 AM", "오전 9:30").
    static QString timeText(const QDateTime &instant, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                            const QLocale &locale = QLocale());
    // "Now", the right-hand caption of a live meeting.
    static QString nowText();
    // The prep button's help, "Prep note".
    static QString prepHelp();
    // "Join", the row's action for assistive technology that opens the join link.
    static QString joinActionName();
    // The map button's help: "Open in <map site>: <place>".
    static QString mapHelp(const QString &place);
};
