/*
 * Pairs a day's attended meetings into legs, checks the legs in parallel and keeps a warning for
 * each one whose gap is shorter than the drive plus a margin. For a leg, both places are geocoded,
 * pairs close together are dropped, and the driving time comes from the cache or from a routing
 * request with a cut-off. A distance estimate stands in when routing gives nothing. The coroutines
 * hold the shared state themselves, so they can outlive the planner.
 */
#include "Services/Places/TravelPlanner.h"

#include "Services/Places/PlaceQuery.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// The watchdog of one route: after the wait it cancels `target`, the route's token. `own` is the
// token the caller uses to end the wait early.
QCoro::Task<void> cutOffRoute(std::shared_ptr<Async::Clock> clock, std::chrono::milliseconds after,
                         Async::CancelToken target, Async::CancelToken own)
{
    co_await clock->sleep(after, own);
    target.cancel();
}

// Korea and its waters: routing there underestimates city driving, so the estimate is a floor.
bool inKoreaBox(const Coordinate &point)
{
    return point.latitude >= 33 && point.latitude <= 38.7 && point.longitude >= 124.5 && point.longitude <= 131.9;
}

// The separator keeps "ab" to "c" apart from "a" to "bc". The order counts, so the way back has
// its own entry.
QString pairKey(const QString &from, const QString &to) { return from + QChar(0x0001) + to; }

} // namespace

// The outer optional tells a miss from a stored failure; the inner one is the stored value.
std::optional<std::optional<int>> TravelPlanner::ETACache::lookup(const QString &key) const
{
    const auto it = m_minutes.constFind(key);
    if (it == m_minutes.cend())
        return std::nullopt;
    return *it;
}

void TravelPlanner::ETACache::set(const QString &key, std::optional<int> minutes)
{
    // The size is checked before the insert, so the cache can reach 301 entries; the store that
    // finds 301 empties it and leaves one.
    if (m_minutes.size() > routeCacheLimit)
        m_minutes.clear();
    m_minutes.insert(key, minutes);
}

TravelPlanner::TravelPlanner(std::shared_ptr<PlaceResolver> resolver, std::shared_ptr<DriveTimes> driveTimes,
                             std::shared_ptr<Async::Clock> clock)
    : m_state(std::make_shared<State>())
{
    m_state->resolver = std::move(resolver);
    m_state->driveTimes = std::move(driveTimes);
    m_state->clock = std::move(clock);
}

std::shared_ptr<TravelPlanner> TravelPlanner::shared()
{
    static const auto instance = std::make_shared<TravelPlanner>(PlaceResolver::shared());
    return instance;
}

int TravelPlanner::cachedRoutes() const { return m_state->etaCache.count(); }

std::vector<TravelPlanner::Leg> TravelPlanner::legs(const std::vector<Meeting> &meetings)
{
    // Pointers into the caller's vector, used during this call; each Leg copies its meetings.
    std::vector<const Meeting *> day;
    for (const Meeting &meeting : meetings)
        if (meeting.isAttended())
            day.push_back(&meeting);
    std::stable_sort(day.begin(), day.end(), [](const Meeting *a, const Meeting *b) { return a->start < b->start; });

    struct Anchor {
        const Meeting *meeting;
        QString place;
    };
    // The placed meeting that ends last so far. A short meeting inside a longer one does not
    // replace it: after 9:00-12:00 and 10:00-11:00, a meeting at 12:30 is measured from 12:00, a
    // gap of 30.
    std::optional<Anchor> anchor;
    std::vector<Leg> out;
    for (const Meeting *meeting : day) {
        // A meeting without a place (online) neither forms a leg nor breaks the pair around it.
        const std::optional<QString> place = PlaceQuery::mapLocation(*meeting);
        if (!place)
            continue;
        if (anchor && meeting->start >= anchor->meeting->end &&
            QString::compare(*place, anchor->place, Qt::CaseInsensitive) != 0) {
            // Part minutes are dropped: 10 min 59 s counts as 10. Back-to-back meetings give 0.
            const qint64 minutes = anchor->meeting->end.secsTo(meeting->start) / 60;
            if (minutes <= maxGapMinutes)
                out.push_back(Leg{*anchor->meeting, *meeting, anchor->place, *place, static_cast<int>(minutes)});
        }
        if (!anchor || meeting->end > anchor->meeting->end)
            anchor = Anchor{meeting, *place};
    }
    return out;
}

QCoro::Task<std::map<QString, TravelWarning>> TravelPlanner::warnings(std::vector<Meeting> meetings)
{
    return warningsIn(m_state, std::move(meetings));
}

QCoro::Task<std::map<QString, TravelWarning>> TravelPlanner::warningsIn(std::shared_ptr<State> state,
                                                                         std::vector<Meeting> meetings)
{
    const std::vector<Leg> all = legs(meetings);
    const std::function<QCoro::Task<Outcome>(const Leg &, size_t)> make = [state](const Leg &leg, size_t) {
        return warning(state, leg);
    };
    const std::vector<Async::Result<Outcome>> results = co_await Async::forEachParallel(all, make);
    // Each meeting is the later end of at most one leg, so the order of results does not matter.
    std::map<QString, TravelWarning> out;
    // A leg whose task failed is skipped and the others keep their warnings.
    for (const auto &result : results)
        if (result.ok() && *result.value)
            out.insert_or_assign((*result.value)->first, (*result.value)->second);
    co_return out;
}

QCoro::Task<TravelPlanner::Outcome> TravelPlanner::warning(std::shared_ptr<State> state, Leg leg)
{
    const std::optional<Coordinate> from = co_await state->resolver->coordinate(leg.fromPlace);
    if (!from)
        co_return std::nullopt;
    const std::optional<Coordinate> to = co_await state->resolver->coordinate(leg.toPlace);
    if (!to)
        co_return std::nullopt;

    const double distance = from->distance(*to);
    if (distance <= nearbyMetres)
        co_return std::nullopt;

    // Two legs of the same pair that run at once may both ask; the later store wins.
    const QString key = pairKey(leg.fromPlace, leg.toPlace);
    std::optional<int> drive;
    if (const auto cached = state->etaCache.lookup(key)) {
        // A stored none is used as it is, so a failed route is not asked for again.
        drive = *cached;
    } else {
        drive = co_await driveMinutes(state, *from, *to);
        state->etaCache.set(key, drive);
    }

    // Rounded up: 4000 m * 1.3 / 500 = 10.4, so 11 minutes.
    const int estimate = static_cast<int>(std::ceil(distance * roadFactor / metresPerMinute));
    int travel = estimate;
    bool isEstimate = true;
    if (drive) {
        if (inKoreaBox(*from) && inKoreaBox(*to)) {
            // With a drive of 8 and an estimate of 11, the result is 11 and is marked as an
            // estimate.
            travel = std::max(*drive, estimate);
            isEstimate = *drive < estimate;
        } else {
            travel = *drive;
            isEstimate = false;
        }
    }

    // With a drive of 20 minutes, a gap of 24 warns and a gap of 25 does not.
    if (leg.gapMinutes >= travel + marginMinutes)
        co_return std::nullopt;
    co_return std::make_pair(leg.to.id, TravelWarning{leg.from.title, travel, leg.gapMinutes, isEstimate});
}

QCoro::Task<std::optional<int>> TravelPlanner::driveMinutes(std::shared_ptr<State> state, Coordinate from,
                                                            Coordinate to)
{
    // Two tokens, because each side ends the other: the watchdog cancels the route, and the
    // finished route cancels the watchdog.
    const Async::CancelToken routeToken;
    const Async::CancelToken watchdogToken;
    Async::startVoid(cutOffRoute(state->clock, routeCutoff, routeToken, watchdogToken));
    std::optional<double> seconds;
    try {
        seconds = co_await state->driveTimes->expectedTravelSeconds(from, to, routeToken);
    } catch (...) {
        // A failed, cancelled or cut-off route has no driving time; the estimate serves.
        seconds.reset();
    }
    // Reached after success and failure alike, so the watchdog need not sit out its full wait.
    watchdogToken.cancel();
    // A time that is no number of minutes (negative, not finite, beyond an int) counts as no answer.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 ||
        std::ceil(*seconds / 60.0) > static_cast<double>(std::numeric_limits<int>::max()))
        co_return std::nullopt;
    co_return static_cast<int>(std::ceil(*seconds / 60.0));
}
