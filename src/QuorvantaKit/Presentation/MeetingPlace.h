#pragma once

#include "Models/LocationLink.h"
#include "Models/Meeting.h"

#include <QString>

#include <optional>

// The place line a meeting shows: a physical place (opened in a map site),
// else a web link of its location other than the join link, else nothing.
// At most one of the two is set.
struct MeetingPlace {
    std::optional<QString> place;
    std::optional<LocationLink> link;

    bool operator==(const MeetingPlace &) const = default;

    static MeetingPlace of(const Meeting &meeting);
};
