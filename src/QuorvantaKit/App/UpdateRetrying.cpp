/*
 * Supplies a retrier that does nothing, so a caller can hold and call it without a null check.
 */
#include "App/UpdateRetrying.h"

UpdateRetrying::~UpdateRetrying() = default;

namespace {
class InactiveUpdateRetrying final : public UpdateRetrying {
public:
    void retryOffline(const QString &) override {}
};
} // namespace

std::shared_ptr<UpdateRetrying> UpdateRetrying::inactive()
{
    return std::make_shared<InactiveUpdateRetrying>();
}
