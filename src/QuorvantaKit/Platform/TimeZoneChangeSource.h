#pragma once

#include <functional>
#include <memory>

// Reports the machine's time zone being changed.
// The handler runs on the thread that called start(); destroying the source
// ends the reports.
class TimeZoneChangeSource {
public:
    using Handler = std::function<void()>;

    virtual ~TimeZoneChangeSource();
    // Call once.
    virtual void start(Handler handler) = 0;
};

// The desktop's source (LocaltimeZoneChangeSource).
std::unique_ptr<TimeZoneChangeSource> makeSystemTimeZoneChangeSource();
