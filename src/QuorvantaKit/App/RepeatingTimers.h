#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Where the application model's repeating timers come from, so that tests can
// fire them without waiting.
class RepeatingTimers {
public:
    virtual ~RepeatingTimers();

    // A timer that runs action on the main thread every interval, for the
    // life of this object; the tolerance lets the system group wake-ups.
    virtual void add(std::chrono::seconds interval, std::chrono::milliseconds tolerance, std::function<void()> action) = 0;

    // Qt timers on the calling thread.
    static std::unique_ptr<RepeatingTimers> system();
};
