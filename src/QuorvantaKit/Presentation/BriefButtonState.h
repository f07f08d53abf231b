#pragma once

#include <functional>

// What the daily-brief button of the day strip shows and does, filled by the
// agenda for the displayed day. The button never reads the model itself.
struct BriefButtonState {
    // A brief exists that the user has not looked at yet: the dot.
    bool unseen = false;
    // The day's brief is being made: the spinner in place of the sun.
    bool loading = false;
    // The day's brief card is open: the tinted capsule and "Hide briefing".
    bool expanded = false;
    // Run on a click.
    std::function<void()> action;
};
