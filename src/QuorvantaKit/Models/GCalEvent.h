#pragma once

#include "Models/GCalAttendee.h"
#include "Models/GCalConferenceData.h"
#include "Models/GCalPerson.h"
#include "Models/GCalTime.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

// One event of a Calendar events page, read as sent. Only these fields are
// read; every other key is ignored.
struct GCalEvent {
    QString id;
    std::optional<QString> status;
    std::optional<QString> summary;
    std::optional<QString> description; // HTML or plain text
    std::optional<QString> location;
    std::optional<QString> htmlLink;
    std::optional<QString> hangoutLink;
    std::optional<QString> iCalUID;
    std::optional<QString> updated; // RFC 3339, kept as text
    std::optional<QString> eventType;
    std::optional<GCalTime> start;
    std::optional<GCalTime> end;
    std::optional<std::vector<GCalAttendee>> attendees;
    std::optional<GCalPerson> organizer;
    std::optional<GCalConferenceData> conferenceData;
    std::optional<QString> recurringEventId;

    bool operator==(const GCalEvent &) const = default;
    static GCalEvent fromJSON(const JSONReader &reader);
};
