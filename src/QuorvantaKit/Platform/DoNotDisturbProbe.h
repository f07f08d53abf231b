#pragma once

#include <memory>
#include <optional>

// Reads the desktop's do-not-disturb switch: true while the user asked the
// desktop to hold notifications back, absent when this desktop's state cannot
// be read (no reader for it, or its service does not answer).
class DoNotDisturbProbe {
public:
    virtual ~DoNotDisturbProbe();
    virtual std::optional<bool> isOn() = 0;

    // The desktop's own (DesktopDoNotDisturbProbe).
    static std::shared_ptr<DoNotDisturbProbe> system();
};
