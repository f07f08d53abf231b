#include "Support/RequestCache.h"

#include "testkit/AwaitTask.h"

#include <gtest/gtest.h>

#include <stdexcept>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace RequestCacheTestCases {

using QuorvantaTest::await;
using QuorvantaTest::spinUntil;

namespace {

const QDateTime t0(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// A load the test finishes by hand: it counts its starts and ends with the
// value or error set when release() is called, or with a cancellation.
struct Gate {
    Async::Notifier notifier;
    int starts = 0;
    bool cancelled = false;
    int value = 0;
    bool fail = false;

    void release(int v)
    {
        value = v;
        fail = false;
        notifier.fire();
    }
    void releaseFailure()
    {
        fail = true;
        notifier.fire();
    }
};

QCoro::Task<int> gatedLoad(Gate *gate, Async::CancelToken token)
{
    ++gate->starts;
    try {
        co_await Async::waitForSignal(&gate->notifier, &Async::Notifier::fired, token);
    } catch (const CancellationError &) {
        gate->cancelled = true;
        throw;
    }
    if (gate->fail)
        throw std::runtime_error("load failed");
    co_return gate->value;
}

QCoro::Task<int> immediateLoad(int *starts, int value)
{
    ++*starts;
    co_return value;
}

using Cache = RequestCache<QString, int>;

Cache::Load gated(Gate &gate)
{
    return [&gate](Async::CancelToken token) { return gatedLoad(&gate, token); };
}

Cache::Load immediate(int &starts, int value)
{
    return [&starts, value](Async::CancelToken) { return immediateLoad(&starts, value); };
}

// A call started in the background; its outcome lands here.
struct Outcome {
    std::optional<int> value;
    std::exception_ptr error;
    bool done = false;
};

std::shared_ptr<Outcome> startCall(Cache &cache, QString key, QDateTime now, Cache::Load load,
                                   Async::CancelToken waiter = {})
{
    auto out = std::make_shared<Outcome>();
    Async::start<int>(cache.value(std::move(key), std::move(now), std::move(load), waiter), [out](Async::Result<int> r) {
        out->value = r.value;
        out->error = r.error;
        out->done = true;
    });
    return out;
}

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

TEST(RequestCache, FreshValueIsServedAndExpiryIsStrict)
{
    Cache cache(300, 256);
    int starts = 0;
    EXPECT_EQ(await(cache.value("k", t0, immediate(starts, 1))), 1);
    // Still fresh one second before expiry: served without a load.
    EXPECT_EQ(await(cache.value("k", t0.addSecs(299), immediate(starts, 2))), 1);
    EXPECT_EQ(starts, 1);
    // An entry whose expiry equals now is stale.
    EXPECT_EQ(await(cache.value("k", t0.addSecs(300), immediate(starts, 3))), 3);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(cache.expiry("k"), t0.addSecs(600));
}

TEST(RequestCache, ConcurrentCallersShareOneLoad)
{
    Cache cache(300, 256);
    Gate gate;
    auto first = startCall(cache, "k", t0, gated(gate));
    auto second = startCall(cache, "k", t0.addSecs(10), gated(gate));
    EXPECT_EQ(cache.pendingCount(), 1);
    gate.release(42);
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(gate.starts, 1);
    EXPECT_EQ(first->value, 42);
    EXPECT_EQ(second->value, 42);
    EXPECT_EQ(cache.storedCount(), 1);
    EXPECT_EQ(cache.pendingCount(), 0);
    // The expiry comes from the call that started the load, not the one that joined or the finish time.
    EXPECT_EQ(cache.expiry("k"), t0.addSecs(300));
}

TEST(RequestCache, FailureReachesEveryWaiterAndIsNotStored)
{
    Cache cache(300, 256);
    int starts = 0;
    // An expired entry stays through a failed refresh, and is still not served.
    EXPECT_EQ(await(cache.value("k", t0, immediate(starts, 7))), 7);

    Gate gate;
    auto first = startCall(cache, "k", t0.addSecs(400), gated(gate));
    auto joined = startCall(cache, "k", t0.addSecs(401), gated(gate));
    gate.releaseFailure();
    ASSERT_TRUE(spinUntil([&] { return first->done && joined->done; }));
    EXPECT_EQ(gate.starts, 1);
    EXPECT_TRUE(first->error);
    EXPECT_TRUE(joined->error);
    EXPECT_EQ(cache.pendingCount(), 0);
    EXPECT_TRUE(cache.contains("k"));
    EXPECT_EQ(cache.expiry("k"), t0.addSecs(300));

    // The next call loads again.
    EXPECT_EQ(await(cache.value("k", t0.addSecs(402), immediate(starts, 8))), 8);
    EXPECT_EQ(starts, 2);
}

TEST(RequestCache, FullTableEvictsTheEarliestExpiry)
{
    Cache cache(300, 3);
    int starts = 0;
    // "b" expires first although it was stored second; "a" is expired but counts until evicted.
    await(cache.value("a", t0.addSecs(20), immediate(starts, 1)));
    await(cache.value("b", t0.addSecs(10), immediate(starts, 2)));
    await(cache.value("c", t0.addSecs(30), immediate(starts, 3)));
    // Re-storing an existing key removes nothing.
    await(cache.value("c", t0.addSecs(400), immediate(starts, 4)));
    EXPECT_EQ(cache.storedCount(), 3);
    EXPECT_TRUE(cache.contains("b"));

    await(cache.value("d", t0.addSecs(500), immediate(starts, 5)));
    EXPECT_EQ(cache.storedCount(), 3);
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("a"));
    await(cache.value("e", t0.addSecs(500), immediate(starts, 6)));
    EXPECT_FALSE(cache.contains("a"));
    EXPECT_TRUE(cache.contains("c"));
    EXPECT_TRUE(cache.contains("d"));
    EXPECT_TRUE(cache.contains("e"));
}

TEST(RequestCache, ClearCancelsRunningLoadsAndLetsNoneOfThemStore)
{
    Cache cache(300, 256);
    int starts = 0;
    await(cache.value("stored", t0, immediate(starts, 1)));

    Gate cancelled;
    auto waiting = startCall(cache, "k", t0, gated(cancelled));
    cache.clear();
    ASSERT_TRUE(spinUntil([&] { return waiting->done; }));
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(isCancellation(waiting->error));
    EXPECT_EQ(cache.storedCount(), 0);
    EXPECT_EQ(cache.pendingCount(), 0);
}

// A load that ignores cancellation and completes after clear(): its waiters
// get its value, but it stores nothing and leaves the newer load's record alone.
QCoro::Task<int> stubbornLoad(Gate *gate)
{
    ++gate->starts;
    co_await qCoro(&gate->notifier, &Async::Notifier::fired);
    co_return gate->value;
}

TEST(RequestCache, LoadFinishingAfterClearDoesNotTouchTheNewerLoad)
{
    Cache cache(300, 256);
    Gate old;
    auto oldCall = startCall(cache, "k", t0, [&old](Async::CancelToken) { return stubbornLoad(&old); });
    cache.clear();

    Gate fresh;
    auto newCall = startCall(cache, "k", t0.addSecs(1), gated(fresh));
    EXPECT_EQ(fresh.starts, 1);

    old.release(1);
    ASSERT_TRUE(spinUntil([&] { return oldCall->done; }));
    EXPECT_EQ(oldCall->value, 1);
    EXPECT_FALSE(cache.contains("k"));
    EXPECT_EQ(cache.pendingCount(), 1);

    fresh.release(2);
    ASSERT_TRUE(spinUntil([&] { return newCall->done; }));
    EXPECT_EQ(newCall->value, 2);
    EXPECT_EQ(cache.expiry("k"), t0.addSecs(301));
}

TEST(RequestCache, WaiterCancellationDoesNotCancelTheLoad)
{
    Cache cache(300, 256);
    Gate gate;
    Async::CancelToken waiter;
    auto impatient = startCall(cache, "k", t0, gated(gate), waiter);
    auto patient = startCall(cache, "k", t0, gated(gate));
    waiter.cancel();
    ASSERT_TRUE(spinUntil([&] { return impatient->done; }));
    EXPECT_TRUE(isCancellation(impatient->error));
    EXPECT_FALSE(gate.cancelled);

    gate.release(5);
    ASSERT_TRUE(spinUntil([&] { return patient->done; }));
    EXPECT_EQ(patient->value, 5);
    // The load stores even though the caller that started it gave up.
    EXPECT_EQ(cache.expiry("k"), t0.addSecs(300));
}

QCoro::Task<std::optional<QString>> noBody(int *starts)
{
    ++*starts;
    co_return std::nullopt;
}

TEST(RequestCache, OptionalValuesAreStoredLikeAnyOther)
{
    RequestCache<QStringList, std::optional<QString>> cache(300, 256);
    int starts = 0;
    auto none = [&starts](Async::CancelToken) { return noBody(&starts); };
    const QStringList key{"me@example.com", "them@example.com", "365"};
    EXPECT_EQ(await(cache.value(key, t0, none)), std::nullopt);
    EXPECT_EQ(await(cache.value(key, t0.addSecs(299), none)), std::nullopt);
    EXPECT_EQ(starts, 1);
}

QCoro::Task<QString> textLoad(Gate *gate, Async::CancelToken token)
{
    co_await gatedLoad(gate, token);
    co_return QStringLiteral("text value");
}

// Values with storage of their own reach every caller whole: the one that
// started the load, the ones that joined it, and later fresh hits.
TEST(RequestCache, EveryCallerGetsTheWholeValue)
{
    RequestCache<QString, QString> cache(300, 256);
    Gate gate;
    RequestCache<QString, QString>::Load load = [&gate](Async::CancelToken token) { return textLoad(&gate, token); };
    std::vector<QString> received;
    for (int i = 0; i < 3; ++i)
        Async::start<QString>(cache.value("k", t0, load), [&](Async::Result<QString> r) { received.push_back(r.get()); });
    gate.release(0);
    ASSERT_TRUE(spinUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, std::vector<QString>(3, "text value"));
    EXPECT_EQ(await(cache.value("k", t0, load)), "text value");
    EXPECT_EQ(await(cache.value("k", t0, load)), "text value");
    EXPECT_EQ(gate.starts, 1);
}

} // namespace RequestCacheTestCases
