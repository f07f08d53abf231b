#pragma once

#include <QString>

#include <memory>

// Where the running program is installed, as the crash reporter and error
// reporting need to know it. The full install and move logic arrives later;
// until then this small interface answers with the same cases.
class InstalledProduct {
public:
    enum class Location { installed, diskImage, translocated, elsewhere };

    virtual ~InstalledProduct();
    // The program runs as an installed product (not as a bare executable from a build folder).
    virtual bool isBundled() const = 0;
    virtual Location location() const = 0;

    // "installed", "disk_image", "translocated", "elsewhere".
    static QString rawValue(Location location);

    // The running program, judged once from its executable's path.
    static std::shared_ptr<InstalledProduct> current();
    // The judgement for an executable path and a home folder: under /usr/, /opt/,
    // or the home folder's .local/ → installed; inside a mounted AppImage → disk image; else elsewhere.
    static Location locationOf(const QString &executablePath, const QString &home, bool insideAppImage);
};
