/*
 * Ties the ClockChangeSource interface to its timerfd implementation, which callers need not
 * include.
 */
#include "Platform/ClockChangeSource.h"

#include "Platform/TimerfdClockChangeSource.h"

ClockChangeSource::~ClockChangeSource() = default;

std::unique_ptr<ClockChangeSource> makeSystemClockChangeSource()
{
    return std::make_unique<TimerfdClockChangeSource>();
}
