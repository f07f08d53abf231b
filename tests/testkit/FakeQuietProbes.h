#pragma once

// Fakes of the desktop's quiet-state probes: each answers what the test set
// and counts how often it was asked.

#include "Platform/DisplaySleepProbe.h"
#include "Platform/DoNotDisturbProbe.h"
#include "Platform/ScreenLockProbe.h"

#include <memory>
#include <optional>

namespace QuorvantaTest {

class FakeDisplaySleepProbe final : public DisplaySleepProbe {
public:
    bool isAsleep() override
    {
        ++asks;
        return asleep;
    }
    bool asleep = false;
    int asks = 0;
};

class FakeScreenLockProbe final : public ScreenLockProbe {
public:
    bool isLocked() override
    {
        ++asks;
        return locked;
    }
    bool locked = false;
    int asks = 0;
};

class FakeDoNotDisturbProbe final : public DoNotDisturbProbe {
public:
    std::optional<bool> isOn() override
    {
        ++asks;
        return on;
    }
    // Absent: the desktop's state cannot be read.
    std::optional<bool> on = false;
    int asks = 0;
};

// One of each, as a test's desktop.
struct FakeQuietProbes {
    std::shared_ptr<FakeDisplaySleepProbe> display = std::make_shared<FakeDisplaySleepProbe>();
    std::shared_ptr<FakeScreenLockProbe> screenLock = std::make_shared<FakeScreenLockProbe>();
    std::shared_ptr<FakeDoNotDisturbProbe> doNotDisturb = std::make_shared<FakeDoNotDisturbProbe>();
    int asks() const { return display->asks + screenLock->asks + doNotDisturb->asks; }
};

} // namespace QuorvantaTest
