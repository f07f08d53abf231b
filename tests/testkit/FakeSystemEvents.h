#pragma once

// Stand-ins for the machine's event sources and the model's timers: a test
// fires them by hand.

#include "App/RepeatingTimers.h"
#include "Platform/ClockChangeSource.h"
#include "Platform/DayChangeSource.h"
#include "Platform/NetworkPathSource.h"
#include "Platform/SleepWakeSource.h"
#include "Platform/TimeZoneChangeSource.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace QuorvantaTest {

// A source of one kind of system event that fires when the test says so.
template <typename Interface>
class FakeEventSource final : public Interface {
public:
    void start(typename Interface::Handler handler) override
    {
        ++starts;
        m_handler = std::move(handler);
    }
    bool isStarted() const { return static_cast<bool>(m_handler); }
    void fire()
    {
        if (m_handler)
            m_handler();
    }

    int starts = 0;

private:
    typename Interface::Handler m_handler;
};

using FakeSleepWakeSource = FakeEventSource<SleepWakeSource>;
using FakeDayChangeSource = FakeEventSource<DayChangeSource>;
using FakeClockChangeSource = FakeEventSource<ClockChangeSource>;
using FakeTimeZoneChangeSource = FakeEventSource<TimeZoneChangeSource>;

// Network path reports given by the test. The watcher owns the source; the
// test keeps the shared line through which it reports.
class FakeNetworkPathSource final : public NetworkPathSource {
public:
    struct Line {
        Report report;
        void set(bool online)
        {
            if (report)
                report(online);
        }
    };

    explicit FakeNetworkPathSource(std::shared_ptr<Line> line) : m_line(std::move(line)) {}
    ~FakeNetworkPathSource() override { m_line->report = nullptr; }
    void start(Report report) override { m_line->report = std::move(report); }

private:
    std::shared_ptr<Line> m_line;
};

// Repeating timers that only fire when the test says so.
class FakeRepeatingTimers final : public RepeatingTimers {
public:
    struct Timer {
        std::chrono::seconds interval;
        std::chrono::milliseconds tolerance;
        std::function<void()> action;
    };

    void add(std::chrono::seconds interval, std::chrono::milliseconds tolerance, std::function<void()> action) override
    {
        timers.push_back({interval, tolerance, std::move(action)});
    }
    // Fires every timer of that interval once; false when there is none.
    bool fire(std::chrono::seconds interval)
    {
        bool any = false;
        for (auto &timer : timers) {
            if (timer.interval == interval) {
                timer.action();
                any = true;
            }
        }
        return any;
    }

    std::vector<Timer> timers;
};

} // namespace QuorvantaTest
