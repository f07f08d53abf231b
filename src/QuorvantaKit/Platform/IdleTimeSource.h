#pragma once

#include <memory>
#include <optional>

// Seconds since the user last touched keyboard or pointer, across the session.
class IdleTimeSource {
public:
    virtual ~IdleTimeSource();
    // None when the desktop cannot tell. Answers within a fraction of a second.
    virtual std::optional<double> idleSeconds() = 0;
};

// The desktop's: GNOME's idle monitor, then the screen saver's session idle
// time, then the X server's screen-saver extension.
std::shared_ptr<IdleTimeSource> makeSystemIdleTimeSource();
