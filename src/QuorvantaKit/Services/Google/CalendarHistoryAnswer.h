#pragma once

#include "Models/Meeting.h"

#include <optional>

// How often the user met a person, and the latest of those meetings.
struct CalendarHistoryAnswer {
    int count = 0;
    std::optional<Meeting> last;

    bool operator==(const CalendarHistoryAnswer &) const = default;
};
