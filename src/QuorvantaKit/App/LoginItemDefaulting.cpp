#include "App/LoginItemDefaulting.h"

LoginItemDefaulting::~LoginItemDefaulting() = default;

namespace {
class InactiveLoginItem final : public LoginItemDefaulting {
public:
    void applyDefaultOnce() override {}
};
} // namespace

std::shared_ptr<LoginItemDefaulting> LoginItemDefaulting::inactive()
{
    return std::make_shared<InactiveLoginItem>();
}
