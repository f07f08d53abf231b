#include "Platform/LocalSearch.h"

LocalSearch::~LocalSearch() = default;

namespace {
// Linux has no desktop place search: nothing is ever found here.
class NoLocalSearch final : public LocalSearch {
public:
    QCoro::Task<std::optional<Coordinate>> search(QString, Async::CancelToken) override { co_return std::nullopt; }
};
} // namespace

std::shared_ptr<LocalSearch> LocalSearch::system()
{
    static const auto search = std::make_shared<NoLocalSearch>();
    return search;
}
