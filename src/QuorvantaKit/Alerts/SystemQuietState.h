#pragma once

#include "Alerts/QuietReason.h"
#include "Platform/DisplaySleepProbe.h"
#include "Platform/DoNotDisturbProbe.h"
#include "Platform/ScreenLockProbe.h"

#include <memory>
#include <optional>

class UserDefaults;

// Whether the desktop is in a state in which alerts must stay quiet, and why.
// Asked on the main thread; every question reads the probes and the setting afresh.
class SystemQuietState {
public:
    struct Probes {
        std::shared_ptr<DisplaySleepProbe> display;
        std::shared_ptr<ScreenLockProbe> screenLock;
        std::shared_ptr<DoNotDisturbProbe> doNotDisturb;
    };

    SystemQuietState(Probes probes, UserDefaults &defaults);

    // The first that holds: the display asleep, the screen locked, do-not-disturb
    // on while "alert.silenceDuringFocus" is on (and its state can be read).
    // Absent: not quiet.
    std::optional<QuietReason> current() const;

    // The desktop's probes and the app's settings.
    static std::shared_ptr<SystemQuietState> system();

private:
    Probes m_probes;
    UserDefaults *m_defaults;
};
