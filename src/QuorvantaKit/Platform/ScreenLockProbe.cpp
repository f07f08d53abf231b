/*
 * Builds one probe over the system and session buses on the first call and hands the same shared
 * instance to later callers.
 */
#include "Platform/ScreenLockProbe.h"

#include "Platform/SessionScreenLockProbe.h"

#include <QDBusConnection>

ScreenLockProbe::~ScreenLockProbe() = default;

std::shared_ptr<ScreenLockProbe> ScreenLockProbe::system()
{
    static const auto probe = std::make_shared<SessionScreenLockProbe>(QDBusConnection::systemBus(),
                                                                      QDBusConnection::sessionBus());
    return probe;
}
