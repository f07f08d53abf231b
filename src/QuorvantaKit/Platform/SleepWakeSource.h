#pragma once

#include <functional>
#include <memory>

// Reports the machine waking from sleep.
// The handler runs on the thread that called start(); destroying the source
// ends the reports.
class SleepWakeSource {
public:
    using Handler = std::function<void()>;

    virtual ~SleepWakeSource();
    // Call once.
    virtual void start(Handler handler) = 0;
};

// The desktop's source (LogindSleepWakeSource).
std::unique_ptr<SleepWakeSource> makeSystemSleepWakeSource();
