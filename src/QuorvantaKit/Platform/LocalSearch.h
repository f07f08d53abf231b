#pragma once

// The desktop's own place search: a natural-language text to the coordinate of
// the first address or point of interest found. Linux offers no such service;
// its implementation answers "none" at once, so every lookup goes on to the
// public geocoder. Tests put a scripted search in its place.

#include "Platform/Coordinate.h"
#include "Support/Async.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class LocalSearch {
public:
    virtual ~LocalSearch();

    // The first result's coordinate, or none. Cancelling the token ends the
    // search (a cancelled search may throw CancellationError or give none).
    virtual QCoro::Task<std::optional<Coordinate>> search(QString text, Async::CancelToken token) = 0;

    // The desktop's search: on Linux, one that never finds anything.
    static std::shared_ptr<LocalSearch> system();
};
