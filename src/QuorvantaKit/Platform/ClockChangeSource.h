#pragma once

#include <functional>
#include <memory>

// Reports the system clock being set (by hand or by time synchronisation).
// The handler runs on the thread that called start(); destroying the source
// ends the reports.
class ClockChangeSource {
public:
    using Handler = std::function<void()>;

    virtual ~ClockChangeSource();
    // Call once.
    virtual void start(Handler handler) = 0;
};

// The desktop's source (TimerfdClockChangeSource).
std::unique_ptr<ClockChangeSource> makeSystemClockChangeSource();
