#pragma once

// Turns a place text (a meeting's PlaceQuery::mapLocation) into a coordinate,
// with the text that was found. It tries the street address first and the
// cleaned text next, asks the desktop's local search (Platform/LocalSearch;
// none on Linux) and then Nominatim, and keeps a positive and a negative cache
// so that each distinct text costs at most one lookup at a time.
//
// A main-thread service: its caches are only touched between suspensions. The
// lookup itself runs detached, so cache hits are answered and callers join a
// running lookup meanwhile; a lookup that fails in any way ends as "no place".

#include "Platform/LocalSearch.h"
#include "Platform/Coordinate.h"
#include "Services/Places/Nominatim.h"
#include "Support/Async.h"
#include "Support/SharedLoad.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class PlaceResolver {
public:
    struct Resolved {
        // The text that was looked up and found; when nothing was found, PlaceQuery::fallback of the place text.
        QString query;
        std::optional<Coordinate> coordinate;

        bool operator==(const Resolved &) const = default;
    };

    PlaceResolver(std::shared_ptr<Nominatim> nominatim, std::shared_ptr<LocalSearch> localSearch = LocalSearch::system(),
                  std::shared_ptr<Async::Clock> clock = Async::Clock::system());
    PlaceResolver(const PlaceResolver &) = delete;
    PlaceResolver &operator=(const PlaceResolver &) = delete;

    // The process-wide resolver (Nominatim::shared(), the desktop's local search, the system clock).
    static std::shared_ptr<PlaceResolver> shared();

    // The text to show and link for a place: what was found, or the fallback.
    QCoro::Task<QString> query(QString text);
    // The place's coordinate, none when nothing was found.
    QCoro::Task<std::optional<Coordinate>> coordinate(QString text);
    // Resolves the text in the background so that later map and travel lookups
    // find it cached. Callable from any thread.
    void prefetch(QString text);

    // Cache state, for tests and diagnostics.
    int resolvedCount() const;
    int unresolvedCount() const;
    bool isResolving(const QString &text) const;

    // A cache is emptied as a whole when a store finds more than this many entries in it.
    static constexpr int cacheLimit = 500;
    // How long a text that found nothing is answered from the negative cache.
    static constexpr qint64 unresolvedSeconds = 1800;
    // A local search is cut off after this long.
    static constexpr std::chrono::milliseconds localSearchCutoff{2500};
    // The cleaned text wins over the street address when it lies closer than this.
    static constexpr double nearbyMetres = 300;

private:
    struct Lookup {
        std::shared_ptr<Nominatim> nominatim;
        std::shared_ptr<LocalSearch> localSearch;
        std::shared_ptr<Async::Clock> clock;
    };
    struct Unresolved {
        Resolved result;
        QDateTime at;
    };
    struct State {
        Lookup lookup;
        QHash<QString, Resolved> resolved;
        QHash<QString, Unresolved> unresolved;
        Async::SharedLoad<Resolved, QString> inFlight;
    };

    // The caching layer.
    static QCoro::Task<Resolved> resolveIn(std::shared_ptr<State> state, QString text);
    static void store(State &state, const QString &text, const Resolved &value);
    // The lookup order, outside the caches.
    static QCoro::Task<Resolved> lookUp(Lookup lookup, QString text, Async::CancelToken token);
    // One text: Korean, Chinese and Japanese text to Nominatim only; other text to the local search first.
    static QCoro::Task<std::optional<Coordinate>> search(Lookup lookup, QString text, Async::CancelToken token);
    static QCoro::Task<std::optional<Coordinate>> searchLocally(Lookup lookup, QString text, Async::CancelToken token);

    std::shared_ptr<State> m_state;
};
