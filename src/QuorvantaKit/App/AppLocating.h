#pragma once

#include "Distribution/AppMover.h"

#include <QString>

#include <memory>

// What the application model needs of the app mover: whether the running
// copy is the installed application, and where it runs from.
class AppLocating {
public:
    using Location = AppMover::Location;

    virtual ~AppLocating();

    // The running program is an installed application (not a build tree or a test).
    virtual bool isApplication() const = 0;
    virtual Location location() const = 0;

    // A disk image or a translocated copy must be moved before it is kept.
    static bool needsMove(Location location);
    // "installed", "disk_image", "translocated", "elsewhere".
    static QString rawValue(Location location);

    // Not an installed application and nothing to move: where no locator is
    // given (tests, tools).
    static std::shared_ptr<AppLocating> inactive();
};
