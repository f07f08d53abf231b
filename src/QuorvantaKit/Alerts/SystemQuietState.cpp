/*
 * Answers whether alerts must stay quiet by asking the probes in a fixed order and returning the
 * first reason that holds. A null probe is skipped, so with none given the answer is always "not
 * quiet".
 */
#include "Alerts/SystemQuietState.h"

#include "Alerts/FocusMonitor.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"

SystemQuietState::SystemQuietState(Probes probes, UserDefaults &defaults)
    : m_probes(std::move(probes)), m_defaults(&defaults)
{
}

std::optional<QuietReason> SystemQuietState::current() const
{
    if (m_probes.display && m_probes.display->isAsleep())
        return QuietReason::displayAsleep;
    if (m_probes.screenLock && m_probes.screenLock->isLocked())
        return QuietReason::screenLocked;
    // The setting first: with it off the desktop is not asked at all.
    if (m_defaults->boolean(AppSettings::Key::alertSilenceDuringFocus) && m_probes.doNotDisturb
        && FocusMonitor::isFocused(*m_probes.doNotDisturb))
        return QuietReason::focus;
    return std::nullopt;
}

std::shared_ptr<SystemQuietState> SystemQuietState::system()
{
    // Built on the first call and shared by later ones; it keeps a plain pointer to the settings,
    // which must outlive it.
    static const auto state = std::make_shared<SystemQuietState>(
        Probes{DisplaySleepProbe::system(), ScreenLockProbe::system(), DoNotDisturbProbe::system()},
        UserDefaults::shared());
    return state;
}
