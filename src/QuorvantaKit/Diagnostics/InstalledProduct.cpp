/*
 * Asks the app mover once whether and where the program is installed, and keeps both answers for
 * the life of the process.
 */
#include "Diagnostics/InstalledProduct.h"

namespace {

class RunningProduct final : public InstalledProduct {
public:
    RunningProduct() : m_bundled(AppMover::isApplication()), m_location(AppMover::current()) {}
    bool isBundled() const override { return m_bundled; }
    Location location() const override { return m_location; }

private:
    bool m_bundled;
    Location m_location;
};

} // namespace

InstalledProduct::~InstalledProduct() = default;

QString InstalledProduct::rawValue(Location location)
{
    return AppMover::rawValue(location);
}

std::shared_ptr<InstalledProduct> InstalledProduct::current()
{
    // Built on the first call; threads that arrive meanwhile wait for it and share the same
    // object.
    static const std::shared_ptr<InstalledProduct> product = std::make_shared<RunningProduct>();
    return product;
}
