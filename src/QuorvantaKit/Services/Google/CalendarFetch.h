#pragma once

#include "Models/Meeting.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The result of one calendar fetch: the meetings of every calendar that was
// read, which calendars could not be read, and whether the calendar list
// itself failed (so that only "primary" was asked for).
struct CalendarFetch {
    std::vector<Meeting> meetings;
    QSet<QString> failedCalendars;
    bool listFailed = false;

    bool operator==(const CalendarFetch &) const = default;

    // This fetch's meetings plus the earlier meetings of the calendars that
    // failed now (those that overlap the window), de-duplicated and ordered.
    std::vector<Meeting> merged(const std::vector<Meeting> &keeping, const QDateTime &from, const QDateTime &to) const;
    // "Some calendars didn't update. Showing their last known meetings." when a calendar or the list failed.
    std::optional<QString> staleNotice() const;
};
