/*
 * Drives Async::SharedLoad on a fake clock and checks who shares a load, whose answer is stored
 * and what cancelling does. ask() starts one caller and returns a Waiter that the completion
 * callback fills in. Its loader counts itself in runs and then sleeps 1000 ms of fake time, so a
 * load stays in flight until finish() moves the clock. Results are read only after drainEvents(),
 * because the callbacks may still be waiting in the event loop.
 */
#include "Support/SharedLoad.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeClock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using QuorvantaTest::await;
using QuorvantaTest::FakeClock;

namespace {

// The callbacks made by ask() keep a raw pointer to this struct, so it must outlive and not move
// under the loads started on it.
struct Loads {
    FakeClock clock;
    Async::SharedLoad<QString> load;
    int runs = 0;
    QStringList stored;
};

// The answer and the token are taken by value so that the coroutine frame owns its copies across
// the sleep; a reference to the caller's string could dangle by then.
QCoro::Task<QString> slowAnswer(FakeClock *clock, int *runs, QString answer, Async::CancelToken token)
{
    // Counted before the first suspension, so a load cancelled during its sleep still counts as
    // started.
    ++*runs;
    co_await clock->sleep(1000ms, token);
    co_return answer;
}

struct Waiter {
    std::optional<QString> value;
    std::exception_ptr error;
    bool done = false;
};

std::shared_ptr<Waiter> ask(Loads &loads, const QString &account, const QString &answer,
                            Async::CancelToken waiter = {})
{
    auto out = std::make_shared<Waiter>();
    Loads *l = &loads;
    // The load sleeps on the token that SharedLoad hands in; the caller's own token goes to run()
    // separately, which keeps giving up apart from cancelling the load.
    const Async::SharedLoad<QString>::Make make = [l, answer](Async::CancelToken token) {
        return slowAnswer(&l->clock, &l->runs, answer, token);
    };
    const Async::SharedLoad<QString>::Store store = [l](const QString &value) { l->stored << value; };
    Async::start<QString>(loads.load.run(account, make, store, waiter), [out](Async::Result<QString> r) {
        out->value = r.value;
        out->error = r.error;
        out->done = true;
    });
    return out;
}

void finish(Loads &loads)
{
    loads.clock.advance(1000ms);
    QuorvantaTest::drainEvents();
}

} // namespace

TEST(SharedLoad, CallersOfOneAccountShareOneLoadAndItIsStoredOnce)
{
    Loads loads;
    const auto a = ask(loads, "a@x.com", "first");
    const auto b = ask(loads, "a@x.com", "second");
    finish(loads);
    ASSERT_TRUE(a->done && b->done);
    EXPECT_EQ(loads.runs, 1);
    EXPECT_EQ(*a->value, "first");
    EXPECT_EQ(*b->value, "first");
    EXPECT_EQ(loads.stored, QStringList{"first"});
}

TEST(SharedLoad, AnotherAccountNeverJoinsAndSupersedesTheStore)
{
    Loads loads;
    const auto a = ask(loads, "a@x.com", "A's data");
    const auto b = ask(loads, "b@x.com", "B's data");
    finish(loads);
    EXPECT_EQ(loads.runs, 2);
    EXPECT_EQ(*a->value, "A's data");
    EXPECT_EQ(*b->value, "B's data");
    // Only the newest load stores: A's answer never lands in B's state.
    EXPECT_EQ(loads.stored, QStringList{"B's data"});
}

TEST(SharedLoad, ResetCancelsTheRunningLoadAndItStoresNothing)
{
    Loads loads;
    const auto a = ask(loads, "a@x.com", "old");
    EXPECT_TRUE(loads.load.isRunning());
    loads.load.reset();
    QuorvantaTest::drainEvents();
    ASSERT_TRUE(a->done);
    EXPECT_TRUE(a->error);
    EXPECT_FALSE(loads.load.isRunning());

    // A new load of the same account after the reset is a fresh one.
    const auto again = ask(loads, "a@x.com", "new");
    finish(loads);
    EXPECT_EQ(*again->value, "new");
    EXPECT_EQ(loads.stored, QStringList{"new"});
}

TEST(SharedLoad, AWaiterThatGivesUpDoesNotCancelTheLoadForOthers)
{
    Loads loads;
    Async::CancelToken impatient;
    const auto a = ask(loads, "a@x.com", "value", impatient);
    const auto b = ask(loads, "a@x.com", "value");
    // The clock has not moved yet, so the error a receives comes from its own token and not from a
    // finished load.
    impatient.cancel();
    QuorvantaTest::drainEvents();
    EXPECT_TRUE(a->done && a->error);
    finish(loads);
    ASSERT_TRUE(b->done);
    EXPECT_EQ(*b->value, "value");
    EXPECT_EQ(loads.stored, QStringList{"value"});
}

TEST(SharedLoad, AnOwnerDestroyedDuringALoadIsNeverStoredInto)
{
    // These outlive the inner block because the loader and the store callback refer to them after
    // the SharedLoad is gone.
    FakeClock clock;
    int runs = 0;
    bool stored = false;
    auto out = std::make_shared<Waiter>();
    {
        Async::SharedLoad<QString> load;
        const Async::SharedLoad<QString>::Make make = [&clock, &runs](Async::CancelToken token) {
            return slowAnswer(&clock, &runs, "late", token);
        };
        const Async::SharedLoad<QString>::Store store = [&stored](const QString &) { stored = true; };
        Async::start<QString>(load.run("a@x.com", make, store), [out](Async::Result<QString> r) {
            out->error = r.error;
            out->done = true;
        });
    }
    clock.advance(1000ms);
    QuorvantaTest::drainEvents();
    EXPECT_TRUE(out->done);
    EXPECT_FALSE(stored);
}
