/*
 * Makes the shared do-not-disturb probe on first use; the desktop name is read from the
 * environment only then, so later changes go unnoticed.
 */
#include "Platform/DoNotDisturbProbe.h"

#include "Platform/DesktopDoNotDisturbProbe.h"

#include <QDBusConnection>

DoNotDisturbProbe::~DoNotDisturbProbe() = default;

std::shared_ptr<DoNotDisturbProbe> DoNotDisturbProbe::system()
{
    static const auto probe = std::make_shared<DesktopDoNotDisturbProbe>(
        QDBusConnection::sessionBus(), QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")));
    return probe;
}
