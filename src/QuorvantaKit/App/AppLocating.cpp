/*
 * Passes location questions on to AppMover and supplies a fixed answer for models given no
 * locator.
 */
#include "App/AppLocating.h"

AppLocating::~AppLocating() = default;

bool AppLocating::needsMove(Location location)
{
    return AppMover::needsMove(location);
}

QString AppLocating::rawValue(Location location)
{
    return AppMover::rawValue(location);
}

namespace {
class NotLocated final : public AppLocating {
public:
    // False keeps AppModel::start() from applying the login item's default.
    bool isApplication() const override { return false; }
    Location location() const override { return Location::elsewhere; }
};
} // namespace

std::shared_ptr<AppLocating> AppLocating::inactive()
{
    return std::make_shared<NotLocated>();
}
