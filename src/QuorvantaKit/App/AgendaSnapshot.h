#pragma once

#include "App/BriefItem.h"
#include "App/PrepState.h"
#include "Models/Meeting.h"
#include "Models/NoteEdit.h"
#include "Services/Places/TravelWarning.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// What the model knows of one meeting beside its calendar record: its prep
// state (none when no note was asked for), the user's edit of its note, its
// people briefs and its travel warning.
struct MeetingDetails {
    std::optional<PrepState> prep;
    std::optional<NoteEdit> noteEdit;
    std::optional<std::vector<BriefItem>> people;
    std::optional<TravelWarning> travel;

    bool operator==(const MeetingDetails &) const = default;
};

// The one value the model publishes of the agenda: today's meetings and those
// soon after midnight, the displayed other day's, the time the views render
// with, whether the AI service is available, and per meeting of those lists
// its details. Readers (the tray item, the popup's agenda, the alert tick)
// take their meetings from here rather than merging the model's fields on
// their own, and compare two snapshots by value to see which meetings changed.
struct AgendaSnapshot {
    QDateTime now;
    // Days from today of the day the popup shows (0: today).
    int dayOffset = 0;
    bool hasKavriKey = false;
    // Today's meetings as shown (after the declined filter), in start order.
    std::vector<Meeting> today;
    // Meetings that start after today's midnight within the refresh's look-ahead.
    std::vector<Meeting> lookAhead;
    // The meetings of the displayed other day; empty while today is shown.
    std::vector<Meeting> otherDay;
    // By meeting id, for every meeting of the three lists that has any.
    std::map<QString, MeetingDetails> details;

    bool operator==(const AgendaSnapshot &) const = default;

    // Today's meetings followed by the look-ahead: what decides the tray's
    // title, the alerts and the hero card.
    std::vector<Meeting> todayAndLookAhead() const;
    // The meetings of the day the popup shows: today's, or the other day's.
    const std::vector<Meeting> &shownDay() const { return dayOffset == 0 ? today : otherDay; }
    // The details of a meeting; empty ones for a meeting without any.
    const MeetingDetails &detailsOf(const QString &meetingID) const;
    // The meeting with this id as published now: today's, the other day's or
    // the look-ahead's, in that order.
    std::optional<Meeting> meeting(const QString &meetingID) const;

    // The ids of the meetings whose record or details differ between two
    // snapshots, those in only one of them included. The time, the day shown
    // and the AI service's availability are not per meeting: compare those
    // fields directly.
    static QSet<QString> changedMeetings(const AgendaSnapshot &before, const AgendaSnapshot &after);
};
