/*
 * Answers both permission and state from a fresh probe reading per call, storing nothing between
 * calls.
 */
#include "Alerts/FocusMonitor.h"

namespace FocusMonitor {

AuthorizationStatus authorizationStatus(DoNotDisturbProbe &probe)
{
    // Tests whether there is a reading, not its value: "off" is still authorized.
    return probe.isOn() ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
}

// No reading counts as off.
bool isFocused(DoNotDisturbProbe &probe) { return probe.isOn().value_or(false); }

void requestAuthorizationIfNeeded(DoNotDisturbProbe &probe, const std::function<void()> &completion)
{
    if (authorizationStatus(probe) != AuthorizationStatus::notDetermined)
        return;
    if (completion)
        completion();
}

} // namespace FocusMonitor
