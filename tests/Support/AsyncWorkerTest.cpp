#include "Support/AsyncWorker.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace AsyncWorkerTestCases {

using QuorvantaTest::await;
using QuorvantaTest::CapturedLog;

namespace {

struct Outcome {
    QThread *thread = nullptr;
    std::optional<QString> op;
    std::vector<int> values;
};

QCoro::Task<Outcome> onWorkerAndBack(Async::Context context)
{
    const auto work = [] {
        Log::shared().write(Log::Level::debug, Log::Category::app, QStringLiteral("worker.ran"));
        return Outcome{QThread::currentThread(), Log::op(), {1, 2, 3}};
    };
    auto running = Async::onWorker(work, context);
    Outcome outcome = co_await std::move(running);
    EXPECT_EQ(QThread::currentThread(), qApp->thread()); // resumed on the caller's thread
    co_return outcome;
}

QCoro::Task<int> failingOnWorker()
{
    const auto work = []() -> int { throw std::runtime_error("bad page"); };
    auto running = Async::onWorker(work, Async::Context{});
    co_return co_await std::move(running);
}

// Restores "no probe" however the test ends.
struct ProbeGuard {
    ~ProbeGuard() { Async::setWorkerProbe({}); }
};

} // namespace

TEST(AsyncWorker, RunsOffTheCallersThreadWithTheOperationIdAndGivesBackTheValue)
{
    CapturedLog log;
    const Outcome outcome = await(onWorkerAndBack(Async::Context{Async::CancelToken(), QStringLiteral("op-7")}));
    EXPECT_NE(outcome.thread, qApp->thread());
    EXPECT_EQ(outcome.op, QStringLiteral("op-7"));
    EXPECT_EQ(outcome.values, (std::vector<int>{1, 2, 3}));
    log.flushed();
    ASSERT_EQ(log.withEvent("worker.ran").size(), 1u);
    EXPECT_EQ(log.withEvent("worker.ran")[0].fields->value("op"), "op-7");
}

TEST(AsyncWorker, TheWorksExceptionReachesTheCaller)
{
    EXPECT_THROW(await(failingOnWorker()), std::runtime_error);
}

TEST(AsyncWorker, ATokenCancelledWhileTheWorkRunsDropsItsResult)
{
    ProbeGuard guard;
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    Async::setWorkerProbe([&] {
        entered = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Async::CancelToken token;
    std::atomic<bool> ran{false};
    const auto work = [&ran] {
        ran = true;
        return 42;
    };
    auto running = Async::onWorker(work, Async::Context{token});
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return entered.load(); }));
    token.cancel();
    release = true;
    EXPECT_THROW(await(std::move(running)), CancellationError);
    EXPECT_TRUE(ran); // the work itself finished; only its result was dropped

    // A token cancelled before the call never reaches the pool.
    ran = false;
    EXPECT_THROW(Async::onWorker(work, Async::Context{token}), CancellationError);
    QuorvantaTest::drainEvents();
    EXPECT_FALSE(ran);
}

} // namespace AsyncWorkerTestCases
