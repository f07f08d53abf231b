#pragma once

#include <memory>

// Tells whether the login session's screen is locked. A state that cannot be
// read counts as unlocked.
class ScreenLockProbe {
public:
    virtual ~ScreenLockProbe();
    virtual bool isLocked() = 0;

    // The desktop's own (SessionScreenLockProbe over the system and session buses).
    static std::shared_ptr<ScreenLockProbe> system();
};
