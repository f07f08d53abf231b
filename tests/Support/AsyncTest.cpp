#include "Support/Async.h"

#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeHttpServer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using QuorvantaTest::await;
using QuorvantaTest::FakeClock;

namespace {

// A load that waits on the fake clock, counting how often it ran.
QCoro::Task<int> slowValue(FakeClock *clock, int *runs, int value, Async::CancelToken token)
{
    ++*runs;
    co_await clock->sleep(1000ms, token);
    co_return value;
}

QCoro::Task<int> slowFailure(FakeClock *clock, Async::CancelToken token)
{
    co_await clock->sleep(1000ms, token);
    throw std::runtime_error("load failed");
}

QCoro::Task<int> waitShared(Async::Shared<int> shared, Async::CancelToken waiter)
{
    co_return co_await shared.wait(waiter);
}

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// Starts a waiter and records its outcome.
template <typename T>
std::shared_ptr<Outcome<T>> track(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    Async::start<T>(std::move(task), [outcome](Async::Result<T> r) {
        outcome->value = r.value;
        outcome->error = r.error;
        outcome->done = true;
    });
    return outcome;
}

bool isCancellation(const std::exception_ptr &error) { return error && Log::isCancellation(error); }

} // namespace

TEST(AsyncShared, ManyCallersGetOneValueOrOneError)
{
    FakeClock clock;
    int runs = 0;
    auto shared = Async::Shared<int>::start([&](Async::CancelToken t) { return slowValue(&clock, &runs, 42, t); });
    std::vector<std::shared_ptr<Outcome<int>>> waiters;
    for (int i = 0; i < 5; ++i)
        waiters.push_back(track(waitShared(shared, {})));
    EXPECT_FALSE(waiters[0]->done);
    clock.advance(1000ms);
    EXPECT_EQ(runs, 1);
    for (const auto &w : waiters) {
        ASSERT_TRUE(w->done);
        EXPECT_EQ(w->value, 42);
    }
    // A caller arriving after the end gets the same value at once.
    EXPECT_EQ(await(waitShared(shared, {})), 42);

    auto failing = Async::Shared<int>::start([&](Async::CancelToken t) { return slowFailure(&clock, t); });
    auto a = track(waitShared(failing, {}));
    auto b = track(waitShared(failing, {}));
    clock.advance(1000ms);
    ASSERT_TRUE(a->done && b->done);
    EXPECT_THROW(std::rethrow_exception(a->error), std::runtime_error);
    EXPECT_THROW(std::rethrow_exception(b->error), std::runtime_error);
}

namespace {
QCoro::Task<QString> slowText(FakeClock *clock, Async::CancelToken token)
{
    co_await clock->sleep(1000ms, token);
    co_return QStringLiteral("shared text");
}

QCoro::Task<QString> waitText(Async::Shared<QString> shared) { co_return co_await shared.wait({}); }
} // namespace

TEST(AsyncShared, EveryWaiterGetsItsOwnCopyOfAMovableValue)
{
    FakeClock clock;
    auto shared = Async::Shared<QString>::start([&](Async::CancelToken t) { return slowText(&clock, t); });
    auto a = track(waitText(shared));
    auto b = track(waitText(shared));
    clock.advance(1000ms);
    ASSERT_TRUE(a->done && b->done);
    EXPECT_EQ(a->value, QStringLiteral("shared text"));
    EXPECT_EQ(b->value, QStringLiteral("shared text"));
    EXPECT_EQ(await(waitText(shared)), QStringLiteral("shared text"));
}

TEST(AsyncShared, CancellingAWaiterDoesNotCancelTheSharedTask)
{
    FakeClock clock;
    int runs = 0;
    auto shared = Async::Shared<int>::start([&](Async::CancelToken t) { return slowValue(&clock, &runs, 7, t); });
    Async::CancelToken impatient;
    auto leaving = track(waitShared(shared, impatient));
    auto staying = track(waitShared(shared, {}));
    impatient.cancel();
    QuorvantaTest::drainEvents();
    ASSERT_TRUE(leaving->done);
    EXPECT_TRUE(isCancellation(leaving->error));
    EXPECT_FALSE(staying->done);
    clock.advance(1000ms);
    ASSERT_TRUE(staying->done);
    EXPECT_EQ(staying->value, 7);
    EXPECT_TRUE(shared.isFinished());
}

TEST(AsyncShared, CancellingTheSharedTaskReachesEveryWaiter)
{
    FakeClock clock;
    int runs = 0;
    auto shared = Async::Shared<int>::start([&](Async::CancelToken t) { return slowValue(&clock, &runs, 1, t); });
    auto a = track(waitShared(shared, {}));
    auto b = track(waitShared(shared, {}));
    shared.cancel();
    QuorvantaTest::drainEvents();
    ASSERT_TRUE(a->done && b->done);
    EXPECT_TRUE(isCancellation(a->error));
    EXPECT_TRUE(isCancellation(b->error));
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

TEST(AsyncCancel, ChildTokensFollowTheirParentButNotTheOtherWay)
{
    Async::CancelToken parent;
    auto child = parent.child();
    auto grandchild = child.child();
    auto sibling = parent.child();
    child.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_TRUE(grandchild.isCancelled());
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(sibling.isCancelled());
    parent.cancel();
    EXPECT_TRUE(sibling.isCancelled());
    EXPECT_TRUE(parent.child().isCancelled());
    EXPECT_THROW(parent.throwIfCancelled(), CancellationError);
}

TEST(AsyncCancel, ACancelEndsARealSleepAtOnce)
{
    Async::CancelToken token;
    QTimer::singleShot(20, [token] { token.cancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_THROW(await(Async::sleep(60s, token)), CancellationError);
    EXPECT_LT(elapsed.elapsed(), 10000);
    // An uncancelled sleep ends by itself.
    EXPECT_NO_THROW(await(Async::sleep(5ms)));
}

namespace {
QCoro::Task<void> waitOn(Async::Notifier *sender, Async::CancelToken token)
{
    co_await Async::waitForSignal(sender, &Async::Notifier::fired, token);
}
} // namespace

TEST(AsyncCancel, ASignalAndACancelInTheSameTurnEndTheWaitOnce)
{
    // The signal and the cancellation both arrive before the waiter is resumed
    // (say a shared load ends and its waiter gives up in the same turn).
    auto sender = std::make_unique<Async::Notifier>();
    Async::CancelToken token;
    int endings = 0;
    std::exception_ptr error;
    Async::startVoid(waitOn(sender.get(), token), [&](std::exception_ptr e) {
        ++endings;
        error = e;
    });
    sender->fire();
    token.cancel();
    sender->fire();
    QuorvantaTest::drainEvents();
    EXPECT_EQ(endings, 1);
    EXPECT_TRUE(isCancellation(error));
    sender.reset();
    QuorvantaTest::drainEvents();
    EXPECT_EQ(endings, 1);
}

namespace {
QCoro::Task<QByteArray> fetch(QNetworkAccessManager *manager, QUrl url, Async::CancelToken token)
{
    QNetworkReply *reply = manager->get(QNetworkRequest(url));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) { r->deleteLater(); });
    co_await Async::finished(reply, token);
    co_return reply->readAll();
}
} // namespace

TEST(AsyncCancel, ACancelAbortsAPendingNetworkReply)
{
    QuorvantaTest::FakeHttpServer server;
    server.on("GET", "/slow", QuorvantaTest::FakeHttpServer::Response{200, "late", "text/plain", {}, 3000});
    server.on("GET", "/fast", QuorvantaTest::FakeHttpServer::Response::text("quick"));
    QNetworkAccessManager manager;

    EXPECT_EQ(await(fetch(&manager, server.url("/fast"), {})), "quick");

    Async::CancelToken token;
    auto outcome = track(fetch(&manager, server.url("/slow"), token));
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return server.count("/slow") == 1; }));
    QElapsedTimer elapsed;
    elapsed.start();
    token.cancel();
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return outcome->done; }));
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_TRUE(isCancellation(outcome->error));
}

namespace {
QCoro::Task<int> child(FakeClock *clock, int index, int delayMs, Async::Context ctx)
{
    co_await clock->sleep(std::chrono::milliseconds(delayMs), ctx.token);
    if (index == 2)
        throw std::runtime_error("child failed");
    ctx.log(Log::Level::info, Log::Category::app, QStringLiteral("child.done"), std::nullopt,
            Log::Fields{{"index", index}});
    co_return index * 10;
}

QCoro::Task<std::vector<Async::Result<int>>> parent(FakeClock *clock, Async::Context ctx)
{
    std::vector<int> delays = {300, 100, 200, 50};
    const auto make = [clock, ctx](const int &delay, size_t i) {
        return child(clock, static_cast<int>(i), delay, ctx.child());
    };
    auto group = Async::forEachParallel(delays, make);
    co_return co_await std::move(group);
}
} // namespace

TEST(AsyncParallel, ChildrenRunTogetherAndComeBackByIndexWithTheOperationId)
{
    QuorvantaTest::CapturedLog captured;
    FakeClock clock;
    Async::Context ctx;
    ctx.op = QStringLiteral("prep-abc");
    auto outcome = track(parent(&clock, ctx));
    EXPECT_EQ(clock.pendingSleeps(), 4); // all four children are waiting at once
    clock.advance(300ms);
    ASSERT_TRUE(outcome->done);
    const auto &results = *outcome->value;
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].get(), 0);
    EXPECT_EQ(results[1].get(), 10);
    EXPECT_FALSE(results[2].ok());
    EXPECT_THROW(results[2].get(), std::runtime_error);
    EXPECT_EQ(results[3].get(), 30);

    const auto entries = captured.flushed();
    int seen = 0;
    for (const auto &e : entries) {
        if (e.event != "child.done")
            continue;
        ++seen;
        EXPECT_EQ(e.fields->value("op"), "prep-abc");
    }
    EXPECT_EQ(seen, 3);
    // Outside the operation, nothing is bound.
    EXPECT_FALSE(Log::op().has_value());
}

namespace {
QCoro::Task<int> retryWithBackoff(Async::Clock *clock, int *attempts, Async::CancelToken token)
{
    for (int wait = 1;; wait *= 2) {
        if (++*attempts == 4)
            co_return *attempts;
        co_await clock->sleep(std::chrono::seconds(wait), token);
    }
}
} // namespace

TEST(AsyncClock, AFakeClockDrivesWaitsDeterministically)
{
    FakeClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    int attempts = 0;
    auto outcome = track(retryWithBackoff(&clock, &attempts, {}));
    EXPECT_EQ(attempts, 1);
    clock.advance(999ms);
    EXPECT_EQ(attempts, 1);
    clock.advance(1ms);
    EXPECT_EQ(attempts, 2);
    clock.advance(10s); // wakes the 2 s wait, then the 4 s wait that follows it within the same advance
    EXPECT_EQ(attempts, 4);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 1, 1), QTime(0, 0, 11), Qt::UTC));
}

namespace {
QCoro::Task<int> immediateValue(int v) { co_return v; }
QCoro::Task<void> immediateVoid() { co_return; }
template <typename Page>
QCoro::Task<Page> pageOf(Page page) { co_return page; }
} // namespace

namespace {
// A reply that never finishes on its own; abort() does nothing either.
class StuckReply final : public QNetworkReply {
public:
    StuckReply() { open(QIODevice::ReadOnly); }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

struct Ended {
    bool done = false;
    std::exception_ptr error;
};

std::shared_ptr<Ended> waitFor(QNetworkReply *reply, Async::CancelToken token)
{
    auto out = std::make_shared<Ended>();
    Async::startVoid(Async::finished(reply, token), [out](std::exception_ptr error) {
        out->error = error;
        out->done = true;
    });
    return out;
}
} // namespace

TEST(AsyncFinished, AReplyDeletedUnfinishedOrACancellationEndsTheWait)
{
    auto *deleted = new StuckReply();
    const auto first = waitFor(deleted, {});
    QuorvantaTest::drainEvents();
    EXPECT_FALSE(first->done);
    delete deleted;
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return first->done; }, std::chrono::seconds(2)));
    EXPECT_TRUE(first->error);

    StuckReply stuck;
    Async::CancelToken token;
    const auto second = waitFor(&stuck, token);
    QuorvantaTest::drainEvents();
    EXPECT_FALSE(second->done);
    token.cancel();
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return second->done; }, std::chrono::seconds(2)));
    EXPECT_TRUE(Log::isCancellation(second->error));
}

TEST(AsyncStart, AThrowingCompletionIsLogged)
{
    QuorvantaTest::CapturedLog log;
    Async::start<int>(immediateValue(7), [](Async::Result<int>) { throw std::runtime_error("callback broke"); });
    Async::startVoid(immediateVoid(), [](std::exception_ptr) { throw std::runtime_error("callback broke"); });
    QuorvantaTest::drainEvents();
    int logged = 0;
    for (const auto &e : log.flushed())
        logged += e.event == "async.completion_failed" && e.level == Log::Level::error ? 1 : 0;
    EXPECT_EQ(logged, 2);
}

TEST(AsyncHelpers, FailOnlyIfAllFailedAndThePageLoop)
{
    using R = Async::Result<int>;
    const auto ok = [](int v) { R r; r.value = v; return r; };
    const auto bad = [](const char *what) { R r; r.error = std::make_exception_ptr(std::runtime_error(what)); return r; };
    std::vector<size_t> seen;
    const std::function<void(size_t, const std::exception_ptr &)> note = [&seen](size_t i, const std::exception_ptr &) {
        seen.push_back(i);
    };
    EXPECT_NO_THROW(Async::failOnlyIfAllFailed<int>({ok(1), bad("a"), ok(3)}, note));
    EXPECT_EQ(seen, (std::vector<size_t>{1}));
    EXPECT_NO_THROW(Async::failOnlyIfAllFailed<int>({}, note));
    // Every child failed: the preferred error, else the first.
    const std::function<bool(const std::exception_ptr &)> second = [](const std::exception_ptr &e) {
        try { std::rethrow_exception(e); } catch (const std::runtime_error &r) { return std::string(r.what()) == "b"; }
    };
    for (const auto &[preferred, expected] : {std::pair{second, "b"}, std::pair{std::function<bool(const std::exception_ptr &)>(), "a"}}) {
        try {
            Async::failOnlyIfAllFailed<int>({bad("a"), bad("b")}, note, preferred);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), expected);
        }
    }

    // Pages follow nextPageToken, at most maxPages of them.
    struct Page {
        int number = 0;
        std::optional<QString> nextPageToken;
    };
    std::vector<std::optional<QString>> asked;
    const std::function<QCoro::Task<Page>(std::optional<QString>)> fetch = [&asked](std::optional<QString> token) {
        asked.push_back(token);
        const int n = static_cast<int>(asked.size());
        return pageOf(Page{n, n < 10 ? std::optional<QString>(QString::number(n)) : std::nullopt});
    };
    std::vector<int> taken;
    const std::function<void(const Page &)> take = [&taken](const Page &p) { taken.push_back(p.number); };
    QuorvantaTest::await(Async::forEachPage<Page>(3, fetch, take));
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(asked, (std::vector<std::optional<QString>>{std::nullopt, QStringLiteral("1"), QStringLiteral("2")}));
}
