#include "App/ErrorReportingUser.h"

ErrorReportingUser::~ErrorReportingUser() = default;

namespace {
class InactiveReporting final : public ErrorReportingUser {
public:
    void setUser(const std::optional<QString> &) override {}
};
} // namespace

std::shared_ptr<ErrorReportingUser> ErrorReportingUser::inactive()
{
    return std::make_shared<InactiveReporting>();
}
