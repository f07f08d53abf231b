#pragma once

// Pure CPU-heavy work (parsing, decoding and mapping an outside answer) run
// on a pool thread, with the caller resumed on its own thread with the value.
//
//     const auto decode = [bytes] { return Page::fromJSON(JSONReader::parse(bytes)); };
//     auto decoding = Async::onWorker(decode, context);
//     const Page page = co_await std::move(decoding);
//
// The work must be a pure function of what it captures by value: it never
// touches the caller's objects, a CancelToken or a QObject (none of those is
// safe across threads). The operation id of the context is bound around it, so
// its log entries carry "op". Its exceptions come back to the caller. A
// cancellation of the token cannot stop the work once started, but the caller
// receives CancellationError instead of its value when the token is cancelled
// by the time it ends: a cancelled or superseded operation never goes on with
// its result.

#include "Support/Async.h"
#include "Support/Log.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace Async {

// The pool the work runs on: a few threads of its own, apart from Qt's global
// pool (which blocking file and keyring work may hold).
QThreadPool &workerPool();

// How long an idle thread of the app's pools waits for more work before it
// ends: at rest the app keeps none of them.
inline constexpr int poolThreadExpiryMs = 5000;

// CPU time spent by work on the pool since the process started, in
// nanoseconds (measured per job with the thread's own CPU clock).
qint64 workerCPUNanoseconds();

// Tests: a function run on the pool thread before every job (to hold a job
// "mid-parse" while the test changes what the caller sees); empty for none.
void setWorkerProbe(std::function<void()> probe);

namespace detail {
// Runs the probe, if one is set.
void runWorkerProbe();
// Adds the thread CPU time of one job to the total; made on the pool thread.
class WorkerCPUMeter {
public:
    WorkerCPUMeter();
    ~WorkerCPUMeter();
    WorkerCPUMeter(const WorkerCPUMeter &) = delete;
    WorkerCPUMeter &operator=(const WorkerCPUMeter &) = delete;

private:
    qint64 m_started;
};

template <typename T>
QCoro::Task<T> awaitWorker(QFuture<std::shared_ptr<Result<T>>> future, CancelToken token)
{
    const std::shared_ptr<Result<T>> result = co_await std::move(future);
    token.throwIfCancelled();
    if (result->error)
        std::rethrow_exception(result->error);
    // Moved out: the worker's copy is the only one, and copying a page of meetings back costs the caller.
    co_return std::move(*result->value);
}
} // namespace detail

// Runs fn() on the pool and gives its value (or rethrows its exception).
// A plain function, not a coroutine: fn is moved to the pool before it returns.
template <typename Fn, typename T = std::decay_t<std::invoke_result_t<Fn &>>>
QCoro::Task<T> onWorker(Fn fn, const Context &context)
{
    context.token.throwIfCancelled();
    const std::optional<QString> op = context.op;
    QFuture<std::shared_ptr<Result<T>>> future = QtConcurrent::run(&workerPool(), [fn = std::move(fn), op]() mutable {
        Log::OpBinding binding(op);
        detail::WorkerCPUMeter meter;
        auto result = std::make_shared<Result<T>>();
        try {
            detail::runWorkerProbe();
            result->value.emplace(fn());
        } catch (...) {
            result->error = std::current_exception();
        }
        return result;
    });
    return detail::awaitWorker<T>(std::move(future), context.token);
}

} // namespace Async
