#pragma once

#include <QString>

#include <optional>

class JSONReader;

// One attendee of a calendar event as the Calendar API sends it. The flags
// have three states; readers count only an explicit true.
struct GCalAttendee {
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> responseStatus;
    std::optional<bool> isSelf; // "self"
    std::optional<bool> resource;
    std::optional<bool> organizer;

    bool operator==(const GCalAttendee &) const = default;
    static GCalAttendee fromJSON(const JSONReader &reader);
};
