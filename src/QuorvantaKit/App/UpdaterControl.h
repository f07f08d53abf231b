#pragma once

#include "Distribution/UpdateTiming.h"

#include <functional>
#include <memory>
#include <optional>

// What the application's launch needs of the updater: the restart blocker it
// consults before installing, its start, and the user's "Check for Updates…".
class UpdaterControl {
public:
    using Blocker = std::function<std::optional<UpdateTiming::Blocker>()>;

    virtual ~UpdaterControl();

    virtual void setRestartBlocker(Blocker blocker) = 0;
    virtual void start() = 0;
    // A check the user asked for; false (and nothing done) when the updater cannot check here.
    virtual bool checkForUpdates() = 0;

    // No updater: nothing starts and no check can be made.
    static std::shared_ptr<UpdaterControl> inactive();
};
