#pragma once

#include "Models/Attendee.h"
#include "Models/MeetingProvider.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <optional>
#include <vector>

class JSONReader;

// One calendar event as the system sees it. `id` is the calendar id, "|" and
// the event id, so the same event in two calendars gives two meetings that
// share an `iCalUID`.
struct Meeting {
    QString id;
    QString eventID;
    QString calendarID;
    std::optional<QString> iCalUID;
    QString title;
    QDateTime start; // UTC
    QDateTime end; // UTC
    bool isAllDay = false;
    std::optional<QString> location;
    std::optional<QString> details;
    std::vector<Attendee> attendees;
    std::optional<QString> organizerEmail;
    // The user's own response ("declined", "accepted", ...).
    std::optional<QString> selfResponse;
    std::optional<QUrl> joinURL;
    std::optional<QUrl> htmlLink;
    // The last-modified stamp exactly as the calendar sent it.
    std::optional<QString> updated;
    bool isOrganizedByMe = false;
    std::optional<QString> recurringEventID;

    // Field by field over all fields: the same id with another title is another value.
    bool operator==(const Meeting &) const = default;

    // The user declined it: their own response is "declined" (no response counts as attending).
    bool isDeclined() const;
    // A meeting that counts as the user's time taken: neither all-day nor declined.
    bool isAttended() const;
    // The key of this occurrence at its time: id "@" start seconds. A moved
    // meeting gets a new key, so alert state treats it as new.
    QString alertKey() const;
    // The fingerprint of what a prep note depends on: title, times, details,
    // location and the set of attendee addresses (case and order ignored).
    QString prepVersion() const;
    // The attendees that are neither the user nor a resource, in order.
    std::vector<Attendee> otherAttendees() const;
    // The display name of the join link's service; absent without a join link.
    std::optional<QString> joinServiceName() const;
    // "All day", or start and end in the zone's short time style of the locale, joined by " – ".
    QString promptTimeRangeText(const QTimeZone &zone = QTimeZone::systemTimeZone(),
                                const QLocale &locale = QLocale()) const;

    // The one meeting with an empty title, standing in where a meeting is
    // required and the day has none.
    static const Meeting &placeholder();

    // One key per field, named as the field; absent optional fields are left
    // out; instants as ISO 8601 UTC with whole seconds; links as their text.
    QJsonObject toJSON() const;
    // Strict: a missing or mistyped required field fails the whole record;
    // optional fields read as absent when missing or null.
    static Meeting fromJSON(const JSONReader &reader);
};

size_t qHash(const Meeting &meeting, size_t seed = 0) noexcept;
