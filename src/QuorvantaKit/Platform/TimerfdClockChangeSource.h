#pragma once

#include "Platform/ClockChangeSource.h"

#include <QSocketNotifier>

#include <memory>

// Clock-change reports from a timerfd on the real-time clock armed with
// TFD_TIMER_CANCEL_ON_SET: the kernel cancels it (read fails with ECANCELED)
// whenever the clock is set discontinuously, and the source re-arms it.
class TimerfdClockChangeSource final : public ClockChangeSource {
public:
    TimerfdClockChangeSource();
    ~TimerfdClockChangeSource() override;

    void start(Handler handler) override;

private:
    bool arm();
    void readable();

    Handler m_handler;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
