#pragma once

#include "Platform/DriveTimes.h"

#include <stdexcept>

namespace QuorvantaTest {

// A scripted routing service: every route takes `seconds` (none: no answer),
// or hangs until cancelled when `hangs` is set. Counts the routes asked.
class FakeDriveTimes final : public DriveTimes {
public:
    QCoro::Task<std::optional<double>> expectedTravelSeconds(Coordinate from, Coordinate to,
                                                             Async::CancelToken token) override
    {
        ++asked;
        if (hangs) {
            Async::Notifier never;
            co_await Async::waitForSignal(&never, &Async::Notifier::fired, token);
        }
        if (fails)
            throw std::runtime_error("no route");
        co_return seconds;
    }

    std::optional<double> seconds;
    bool hangs = false;
    bool fails = false;
    int asked = 0;
};

} // namespace QuorvantaTest
