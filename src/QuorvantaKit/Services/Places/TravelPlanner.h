#pragma once

// Warns when two consecutive in-person meetings of a day leave too little time
// to drive from the first place to the second. Meetings are paired into legs
// by their place texts; both ends are geocoded; the driving time comes from
// the desktop's routing service (Platform/DriveTimes; none on Linux) or, when
// there is none, from an estimate over the straight-line distance.
//
// A main-thread service. The driving-time cache lives as long as the planner
// and holds failed routes too, so a pair of places is asked about once.

#include "Models/Meeting.h"
#include "Platform/DriveTimes.h"
#include "Platform/Coordinate.h"
#include "Services/Places/PlaceResolver.h"
#include "Services/Places/TravelWarning.h"
#include "Support/Async.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TravelPlanner {
public:
    // Two consecutive in-person meetings at different places.
    struct Leg {
        Meeting from; // the earlier meeting
        Meeting to; // the later meeting
        QString fromPlace;
        QString toPlace;
        int gapMinutes = 0; // whole minutes from the end of `from` to the start of `to`, 0 to 179

        bool operator==(const Leg &) const = default;
    };

    TravelPlanner(std::shared_ptr<PlaceResolver> resolver, std::shared_ptr<DriveTimes> driveTimes = DriveTimes::system(),
                  std::shared_ptr<Async::Clock> clock = Async::Clock::system());
    TravelPlanner(const TravelPlanner &) = delete;
    TravelPlanner &operator=(const TravelPlanner &) = delete;

    // The process-wide planner (the shared resolver, the desktop's routing, the system clock).
    static std::shared_ptr<TravelPlanner> shared();

    // The legs of a day's meetings (any order), in the order of the later meetings' starts.
    static std::vector<Leg> legs(const std::vector<Meeting> &meetings);
    // One warning per meeting that cannot be reached in time, by meeting id. Never throws.
    QCoro::Task<std::map<QString, TravelWarning>> warnings(std::vector<Meeting> meetings);

    // Entries of the driving-time cache (tests and diagnostics).
    int cachedRoutes() const;

    static constexpr int maxGapMinutes = 179;
    static constexpr double nearbyMetres = 300;
    static constexpr int marginMinutes = 5;
    static constexpr double roadFactor = 1.3;
    static constexpr double metresPerMinute = 500;
    static constexpr std::chrono::milliseconds routeCutoff{4000};
    static constexpr int routeCacheLimit = 300;

private:
    // Driving minutes by ordered pair of place texts; none records a route that failed.
    class ETACache {
    public:
        // Present: the stored value (which may be none); absent: nothing stored.
        std::optional<std::optional<int>> lookup(const QString &key) const;
        void set(const QString &key, std::optional<int> minutes);
        int count() const { return static_cast<int>(m_minutes.size()); }

    private:
        QHash<QString, std::optional<int>> m_minutes;
    };
    struct State {
        std::shared_ptr<PlaceResolver> resolver;
        std::shared_ptr<DriveTimes> driveTimes;
        std::shared_ptr<Async::Clock> clock;
        ETACache etaCache;
    };
    using Outcome = std::optional<std::pair<QString, TravelWarning>>;

    static QCoro::Task<std::map<QString, TravelWarning>> warningsIn(std::shared_ptr<State> state,
                                                                     std::vector<Meeting> meetings);
    static QCoro::Task<Outcome> warning(std::shared_ptr<State> state, Leg leg);
    static QCoro::Task<std::optional<int>> driveMinutes(std::shared_ptr<State> state, Coordinate from, Coordinate to);

    std::shared_ptr<State> m_state;
};
