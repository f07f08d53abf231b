/*
 * Binds the reporting-user interface to the static ErrorReporting functions, so a caller holding
 * the interface can be given another implementation.
 */
#include "App/ErrorReportingUser.h"

#include "Diagnostics/ErrorReporting.h"

ErrorReportingUser::~ErrorReportingUser() = default;

namespace {
class SystemReporting final : public ErrorReportingUser {
public:
    void setUser(const std::optional<QString> &email) override { ErrorReporting::setUser(email); }
};
} // namespace

std::shared_ptr<ErrorReportingUser> ErrorReportingUser::system()
{
    return std::make_shared<SystemReporting>();
}
