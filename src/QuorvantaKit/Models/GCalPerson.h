#pragma once

#include <QString>

#include <optional>

class JSONReader;

// The organizer of a calendar event.
struct GCalPerson {
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<bool> isSelf; // "self"

    bool operator==(const GCalPerson &) const = default;
    static GCalPerson fromJSON(const JSONReader &reader);
};
