#pragma once

#include "Models/Meeting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// What an alert panel writes: the countdown of its header and the details
// line under the title.
class AlertPanelContent {
    Q_DECLARE_TR_FUNCTIONS(AlertPanelContent)
public:
    // The whole seconds from `now` to `start`, halves away from zero.
    static qint64 secondsToStart(const QDateTime &start, const QDateTime &now);
    // "Starts in m:ss" while a second or more is left, "Starting now" up to
    // 59 s after the start, then "Started N min ago".
    static QString countdown(const QDateTime &start, const QDateTime &now);
    // Whether the header shows the meeting as begun (red bell and text).
    static bool isStarted(const QDateTime &start, const QDateTime &now) { return now >= start; }
    // The time range ("All day" for an all-day meeting), up to two other
    // attendees' names and the video service, joined by " · ".
    static QString detailsLine(const Meeting &meeting, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                               const QLocale &locale = QLocale());
};
