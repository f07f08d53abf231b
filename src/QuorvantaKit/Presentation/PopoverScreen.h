#pragma once

#include "App/PrepState.h"
#include "Diagnostics/FeedbackContext.h"

#include <QString>

#include <optional>

// What the popup reports to feedback as the screen the user looks at, from
// what it shows. The first matching case decides the feature: "signin"
// without an account (no fields), "search", "prep" for an unfolded meeting,
// "brief" while the day's brief card is open, "agenda.day" on another day,
// else "agenda.today". Every feature but "signin" carries the day offset.
namespace PopoverScreen {

struct Input {
    bool signedIn = false;
    bool searching = false;
    int dayOffset = 0;
    std::optional<QString> expandedID;
    // The unfolded meeting's prep-note state, when it has one.
    std::optional<PrepState::Kind> prep;
    // The displayed day's brief card is open.
    bool briefOpen = false;

    bool operator==(const Input &) const = default;
};

// The report; it never carries a rating event.
FeedbackContext report(const Input &input);

} // namespace PopoverScreen
