/*
 * Makes a new logind-backed source on each call, owned by the caller.
 */
#include "Platform/SleepWakeSource.h"

#include "Platform/LogindSleepWakeSource.h"

SleepWakeSource::~SleepWakeSource() = default;

std::unique_ptr<SleepWakeSource> makeSystemSleepWakeSource()
{
    return std::make_unique<LogindSleepWakeSource>();
}
