#include "Platform/DriveTimes.h"

DriveTimes::~DriveTimes() = default;

namespace {
// Linux has no desktop routing service: no driving time is ever known here.
class NoDriveTimes final : public DriveTimes {
public:
    QCoro::Task<std::optional<double>> expectedTravelSeconds(Coordinate, Coordinate, Async::CancelToken) override
    {
        co_return std::nullopt;
    }
};
} // namespace

std::shared_ptr<DriveTimes> DriveTimes::system()
{
    static const auto times = std::make_shared<NoDriveTimes>();
    return times;
}
