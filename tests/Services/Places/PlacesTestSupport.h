#pragma once

#include "Platform/Coordinate.h"
#include "Support/Async.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeClock.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace PlacesTest {

using namespace std::chrono_literals;

// Runs a task to its end, moving the fake clock on in small steps whenever the
// code waits on it (spacing, cut-offs) and letting the event loop run while it
// waits on anything else (the loopback server).
template <typename T>
T settle(QCoro::Task<T> task, QuorvantaTest::FakeClock &clock, std::chrono::milliseconds step = 100ms)
{
    auto out = std::make_shared<Async::Result<T>>();
    auto done = std::make_shared<bool>(false);
    Async::start<T>(std::move(task), [out, done](Async::Result<T> result) {
        *out = std::move(result);
        *done = true;
    });
    for (int turn = 0; turn < 20000 && !*done; ++turn) {
        if (clock.pendingSleeps() > 0)
            clock.advance(step);
        else
            QuorvantaTest::spinUntil([&] { return *done || clock.pendingSleeps() > 0; }, 5s);
    }
    if (!*done)
        throw std::runtime_error("task did not settle");
    return out->get();
}

// The point `metres` north of a point (along its meridian).
inline Coordinate northOf(const Coordinate &point, double metres)
{
    return Coordinate{point.latitude + metres / 6371008.8 * 180.0 / std::numbers::pi, point.longitude};
}

inline const Coordinate seoul{37.5, 127.0};
inline const Coordinate sanFrancisco{37.79, -122.40};

} // namespace PlacesTest
