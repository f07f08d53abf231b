/*
 * Provides an index that does nothing: open() gives false and prune() finishes, both without
 * waiting for anything.
 */
#include "App/SearchIndexing.h"

SearchIndexing::~SearchIndexing() = default;

namespace {
class InactiveIndex final : public SearchIndexing {
public:
    QCoro::Task<bool> open() override { co_return false; }
    QCoro::Task<void> prune(QDateTime) override { co_return; }
};
} // namespace

std::shared_ptr<SearchIndexing> SearchIndexing::inactive()
{
    return std::make_shared<InactiveIndex>();
}
