#pragma once

#include <chrono>
#include <vector>

// The copy button's confirmation: every tap shows the check mark and starts
// its own reset 1.5 s later; a later tap does not postpone an earlier reset.
// Times are on a monotonic clock.
class CopyConfirmation {
public:
    using Time = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds resetAfter{1500};

    void tap(Time now);
    // Shown while the last event up to `now` is a tap rather than a reset.
    bool isCopied(Time now) const;

private:
    std::vector<Time> m_taps;
};
