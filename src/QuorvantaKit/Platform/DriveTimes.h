#pragma once

// The desktop's routing service: the expected driving time between two
// points. Linux offers no such service; its implementation answers "none" at
// once, so travel checks use their distance estimate. Tests put scripted
// answers in its place.

#include "Platform/Coordinate.h"
#include "Support/Async.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class DriveTimes {
public:
    virtual ~DriveTimes();

    // The expected travel time by car in seconds, or none. Cancelling the token
    // ends the request (a cancelled request may throw CancellationError or give none).
    virtual QCoro::Task<std::optional<double>> expectedTravelSeconds(Coordinate from, Coordinate to,
                                                                     Async::CancelToken token) = 0;

    // The desktop's routing: on Linux, one that never has an answer.
    static std::shared_ptr<DriveTimes> system();
};
