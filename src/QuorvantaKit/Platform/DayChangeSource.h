#pragma once

#include <functional>
#include <memory>

// Reports the local calendar day turning over (midnight in the machine's time zone).
// The handler runs on the thread that called start(); destroying the source
// ends the reports.
class DayChangeSource {
public:
    using Handler = std::function<void()>;

    virtual ~DayChangeSource();
    // Call once.
    virtual void start(Handler handler) = 0;
};

// The desktop's source (MidnightDayChangeSource).
std::unique_ptr<DayChangeSource> makeSystemDayChangeSource();
