/*
 * Turns a place text into a coordinate together with the wording that found it, and remembers both
 * hits and misses. The public coroutines and prefetch() go through resolveIn(), which answers from
 * the two caches or joins the running lookUp() for that text, whose result store() files. lookUp()
 * chooses the wordings to try, and search() picks the service for each. The caches have no lock,
 * so calls belong on the main thread; prefetch() alone moves itself there.
 */
#include "Services/Places/PlaceResolver.h"

#include "Services/Places/PlaceQuery.h"
#include "Support/Log.h"
#include "Support/TextCut.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>

namespace {

// Cancels `target` once the clock has run `after`, unless `own` is cancelled first.
QCoro::Task<void> cutOffSearch(std::shared_ptr<Async::Clock> clock, std::chrono::milliseconds after,
                         Async::CancelToken target, Async::CancelToken own)
{
    co_await clock->sleep(after, own);
    target.cancel();
}

bool hasEastAsianScript(const QString &text)
{
    static const QRegularExpression script(QStringLiteral("[\\p{Hangul}\\p{Han}\\p{Hiragana}\\p{Katakana}]"));
    return script.match(text).hasMatch();
}

} // namespace

PlaceResolver::PlaceResolver(std::shared_ptr<Nominatim> nominatim, std::shared_ptr<LocalSearch> localSearch,
                             std::shared_ptr<Async::Clock> clock)
    : m_state(std::make_shared<State>())
{
    m_state->lookup = Lookup{std::move(nominatim), std::move(localSearch), std::move(clock)};
}

std::shared_ptr<PlaceResolver> PlaceResolver::shared()
{
    static const auto instance = std::make_shared<PlaceResolver>(Nominatim::shared());
    return instance;
}

QCoro::Task<QString> PlaceResolver::query(QString text)
{
    const Resolved value = co_await resolveIn(m_state, std::move(text));
    co_return value.query;
}

QCoro::Task<std::optional<Coordinate>> PlaceResolver::coordinate(QString text)
{
    const Resolved value = co_await resolveIn(m_state, std::move(text));
    co_return value.coordinate;
}

void PlaceResolver::prefetch(QString text)
{
    // The queued call holds the state, not the resolver, so the resolver may be destroyed before
    // the main thread gets to it.
    const std::shared_ptr<State> state = m_state;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The caches belong to the main thread: start there.
        QMetaObject::invokeMethod(
            app, [state, text] { Async::start<Resolved>(resolveIn(state, text)); }, Qt::QueuedConnection);
        return;
    }
    Async::start<Resolved>(resolveIn(state, std::move(text)));
}

int PlaceResolver::resolvedCount() const { return static_cast<int>(m_state->resolved.size()); }

int PlaceResolver::unresolvedCount() const { return static_cast<int>(m_state->unresolved.size()); }

bool PlaceResolver::isResolving(const QString &text) const { return m_state->inFlight.isRunning(text); }

QCoro::Task<PlaceResolver::Resolved> PlaceResolver::resolveIn(std::shared_ptr<State> state, QString text)
{
    if (const auto it = state->resolved.constFind(text); it != state->resolved.cend())
        co_return Resolved(*it);
    // Misses expire, hits do not: an entry exactly unresolvedSeconds old is already looked up
    // again.
    if (const auto it = state->unresolved.constFind(text); it != state->unresolved.cend()) {
        // An older entry is passed over; it stays until the text is stored again.
        if (it->at.secsTo(state->lookup.clock->now()) < unresolvedSeconds)
            co_return Resolved(it->result);
    }

    // One lookup per text at a time: later callers join the running one. It
    // runs under its own token, so a caller that stops waiting does not end it.
    const Lookup lookup = state->lookup;
    // lookUp() takes its arguments by value, so its coroutine does not depend on this lambda or on
    // the caller that started it.
    const Async::SharedLoad<Resolved, QString>::Make make = [lookup, text](Async::CancelToken token) {
        return lookUp(lookup, text, token);
    };
    // The state owns inFlight, so a strong reference kept by a load in it would form a cycle; once
    // the state is gone, the result is dropped.
    const std::weak_ptr<State> weak = state;
    const Async::SharedLoad<Resolved, QString>::Store keep = [weak, text](const Resolved &value) {
        if (const auto owner = weak.lock())
            store(*owner, text, value);
    };
    // Places are not tied to an account: every caller shares the one account "".
    const QString anyAccount;
    co_return co_await state->inFlight.run(text, anyAccount, make, keep);
}

void PlaceResolver::store(State &state, const QString &text, const Resolved &value)
{
    if (value.coordinate) {
        // The size is tested before inserting, so a cache can reach cacheLimit + 1 entries; the
        // next store then empties it and leaves one.
        if (state.resolved.size() > cacheLimit)
            state.resolved.clear();
        state.resolved.insert(text, value);
        return;
    }
    if (state.unresolved.size() > cacheLimit)
        state.unresolved.clear();
    state.unresolved.insert(text, Unresolved{value, state.lookup.clock->now()});
    // The place itself is never logged, only its length.
    Log::shared().write(Log::Level::info, Log::Category::places, QStringLiteral("geocode.unresolved"), std::nullopt,
                        {{QStringLiteral("chars"), static_cast<qint64>(TextCut::characterCount(text))}});
}

QCoro::Task<PlaceResolver::Resolved> PlaceResolver::lookUp(Lookup lookup, QString text, Async::CancelToken token)
{
    const QStringList candidates = PlaceQuery::candidates(text);
    const std::optional<QString> street = PlaceQuery::streetAddress(text);

    if (street) {
        const std::optional<Coordinate> atStreet = co_await search(lookup, *street, token);
        if (atStreet) {
            // The cleaned text names the place better (a building, a shop) when it lies at the address.
            QString other;
            // The cleaned text comes first among the candidates. For "Blue Cafe (2F), 10 Main
            // Street" the street is "10 Main Street" and this picks "Blue Cafe, 10 Main Street";
            // for "10 Main Street" alone nothing is left and the street's hit stands.
            for (const QString &candidate : candidates) {
                if (candidate != *street) {
                    other = candidate;
                    break;
                }
            }
            if (other.isNull())
                co_return Resolved{*street, atStreet};
            const std::optional<Coordinate> atOther = co_await search(lookup, other, token);
            // A hit at nearbyMetres or farther may be a namesake elsewhere, so the street's own
            // hit wins.
            if (atOther && atOther->distance(*atStreet) < nearbyMetres)
                co_return Resolved{other, atOther};
            co_return Resolved{*street, atStreet};
        }
    }

    // Reached when there is no street address or its search found nothing. The first hit ends the
    // loop, so later wordings cost no request.
    for (const QString &candidate : candidates) {
        const std::optional<Coordinate> found = co_await search(lookup, candidate, token);
        if (found)
            co_return Resolved{candidate, found};
    }
    // With no coordinate, store() files this as a miss, yet query() still has a text to give.
    co_return Resolved{PlaceQuery::fallback(text), std::nullopt};
}

QCoro::Task<std::optional<Coordinate>> PlaceResolver::search(Lookup lookup, QString text, Async::CancelToken token)
{
    // Text with East Asian script skips the local search and goes straight to Nominatim.
    if (!hasEastAsianScript(text)) {
        const std::optional<Coordinate> local = co_await searchLocally(lookup, text, token);
        if (local)
            co_return local;
    }
    co_return co_await lookup.nominatim->search(text, token);
}

QCoro::Task<std::optional<Coordinate>> PlaceResolver::searchLocally(Lookup lookup, QString text,
                                                                    Async::CancelToken token)
{
    // The cut-off cancels a token made for this search alone, because search() still needs the
    // caller's token for Nominatim.
    const Async::CancelToken searchToken = token.child();
    const Async::CancelToken watchdogToken = token.child();
    // Started without being awaited, so the time runs alongside the search. The cut-off works only
    // through the token: the await below still ends when the local search itself returns.
    Async::startVoid(cutOffSearch(lookup.clock, localSearchCutoff, searchToken, watchdogToken));
    std::optional<Coordinate> found;
    try {
        found = co_await lookup.localSearch->search(text, searchToken);
    } catch (...) {
        // A failed, cancelled or cut-off search finds nothing; Nominatim is asked next.
        found.reset();
    }
    // Reached after success and failure alike, so the watchdog does not sleep on once the search
    // is over.
    watchdogToken.cancel();
    // An impossible position counts as no hit, which lets search() go on to Nominatim.
    if (found && !found->isValid())
        found.reset();
    co_return found;
}
