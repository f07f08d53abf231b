#pragma once

#include <memory>

// Tells whether the main display is asleep (powered down by the desktop's
// energy saving). A display whose state cannot be read counts as awake.
class DisplaySleepProbe {
public:
    virtual ~DisplaySleepProbe();
    virtual bool isAsleep() = 0;

    // The desktop's own (DesktopDisplaySleepProbe).
    static std::shared_ptr<DisplaySleepProbe> system();
};
