#include "App/AppLocating.h"

AppLocating::~AppLocating() = default;

bool AppLocating::needsMove(Location location)
{
    return location == Location::diskImage || location == Location::translocated;
}

QString AppLocating::rawValue(Location location)
{
    switch (location) {
    case Location::installed:
        return QStringLiteral("installed");
    case Location::diskImage:
        return QStringLiteral("disk_image");
    case Location::translocated:
        return QStringLiteral("translocated");
    case Location::elsewhere:
        break;
    }
    return QStringLiteral("elsewhere");
}

namespace {
class NotLocated final : public AppLocating {
public:
    bool isApplication() const override { return false; }
    Location location() const override { return Location::elsewhere; }
};
} // namespace

std::shared_ptr<AppLocating> AppLocating::inactive()
{
    return std::make_shared<NotLocated>();
}
