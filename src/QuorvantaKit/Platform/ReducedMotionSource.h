#pragma once

#include <functional>
#include <memory>

// Whether the desktop asks applications to reduce motion. The handler runs on
// the thread that called start(), with the new value, each time it changes.
class ReducedMotionSource {
public:
    using Handler = std::function<void(bool reduce)>;

    virtual ~ReducedMotionSource();
    // The setting now; valid before start().
    virtual bool reduceMotion() const = 0;
    // Call once.
    virtual void start(Handler handler) = 0;
};

// The desktop's source (PortalReducedMotionSource).
std::unique_ptr<ReducedMotionSource> makeSystemReducedMotionSource();
