#include "App/AISessions.h"

AISessions::~AISessions() = default;

namespace {
class InactiveAI final : public AISessions {
public:
    bool hasClient() const override { return false; }
    void setSignedIn(const std::optional<QString> &) override {}
};
} // namespace

std::shared_ptr<AISessions> AISessions::inactive()
{
    return std::make_shared<InactiveAI>();
}
