#pragma once

#include "Distribution/AppMover.h"

#include <QString>

#include <memory>

// Where the running program is installed, as the crash reporter, error
// reporting and the desktop notifications need to know it: the app mover's
// one rule, so every use agrees.
class InstalledProduct {
public:
    using Location = AppMover::Location;

    virtual ~InstalledProduct();
    // The program runs as the app (a bundle with its marker wherever it is,
    // or the package), not as a bare executable from a build folder.
    virtual bool isBundled() const = 0;
    virtual Location location() const = 0;

    // "installed", "disk_image", "translocated", "elsewhere".
    static QString rawValue(Location location);

    // The running program, judged once.
    static std::shared_ptr<InstalledProduct> current();
};
