#pragma once

#include "Platform/LocalSearch.h"

#include <QHash>
#include <QStringList>

namespace QuorvantaTest {

// A scripted desktop place search. Scripted texts are found; others find
// nothing, or hang until cancelled when `hangs` is set. Records every text asked.
class FakeLocalSearch final : public LocalSearch {
public:
    QCoro::Task<std::optional<Coordinate>> search(QString text, Async::CancelToken token) override
    {
        asked.append(text);
        if (hangs) {
            Async::Notifier never;
            co_await Async::waitForSignal(&never, &Async::Notifier::fired, token);
        }
        const auto it = places.constFind(text);
        if (it == places.cend())
            co_return std::nullopt;
        co_return *it;
    }

    QHash<QString, Coordinate> places;
    bool hangs = false;
    QStringList asked;
};

} // namespace QuorvantaTest
