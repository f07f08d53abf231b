/*
 * Keeps one display probe on the session bus for the whole process, made at first use.
 */
#include "Platform/DisplaySleepProbe.h"

#include "Platform/DesktopDisplaySleepProbe.h"

DisplaySleepProbe::~DisplaySleepProbe() = default;

std::shared_ptr<DisplaySleepProbe> DisplaySleepProbe::system()
{
    static const auto probe = std::make_shared<DesktopDisplaySleepProbe>(QDBusConnection::sessionBus());
    return probe;
}
