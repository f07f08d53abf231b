#pragma once

// The small layer over QCoro that the services rely on: cancellation passed
// explicitly to child work, cancellable sleeps and network waits, a shared
// task that many callers await, children run in parallel with their results
// put back by index, the operation id carried with an operation, and an
// injectable clock.
//
// Everything here runs on the thread that owns the objects involved (the main
// thread for the services); none of it takes locks. Support/SharedLoad.h adds
// the "one shared load per account and generation" helper on top.
//
// Keeping a coroutine's object alive. A member coroutine's `this` is a plain
// pointer: if the object can be destroyed while the coroutine is suspended
// (a service owned by a model that is reset, a window closed mid-request),
// touching a member after a co_await reads freed memory. Such a method
// forwards to a static coroutine that holds the object's shared state for the
// whole run and never touches `this`:
//
//     QCoro::Task<Note> Service::load(Id id) { return loadIn(m_state, std::move(id)); }
//     static QCoro::Task<Note> loadIn(std::shared_ptr<State> self, Id id)
//     {
//         auto answer = co_await fetch(id);   // self keeps State alive here
//         if (self->generation != started)    // re-check after every suspension
//             co_return {};
//         ...
//     }
//
// (`Self self` is a shared_ptr to the object, or to the part of it the run
// needs.) A member coroutine that never suspends after touching `this`, or
// whose object outlives every caller by construction, needs none of this.

#include "Support/Error.h"
#include "Support/Log.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class QNetworkReply;

namespace Async {

// Emits fired(); the one signal the waits below suspend on.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void fire() { emit fired(); }
signals:
    void fired();
};

// A cancellation token: a cheap shared handle. Cancelling a token cancels
// every child made from it; a child's cancellation never reaches its parent.
class CancelToken {
public:
    CancelToken();

    bool isCancelled() const;
    void cancel() const;
    // A token that is cancelled with this one, and can be cancelled alone.
    CancelToken child() const;
    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;

    // Runs fn once on cancellation (at once when already cancelled); returns an id for removeCallback.
    quint64 onCancel(std::function<void()> fn) const;
    void removeCallback(quint64 id) const;

    bool operator==(const CancelToken &other) const { return m_state == other.m_state; }

private:
    struct State;
    explicit CancelToken(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

// What an operation carries to its children: the cancellation token and the
// operation id that log entries written on its behalf get as "op".
//
// Not an aggregate on purpose: GCC 12 destroys an aggregate built as a default
// argument (`Context context = {}`) twice when the call stands inside a
// co_await expression. It does the same to a lambda written inside a co_await
// expression (and to the std::function made from it): name the lambda or the
// std::function in a statement of its own, then co_await.
struct Context {
    Context() {}
    Context(CancelToken token, std::optional<QString> op = std::nullopt) : token(std::move(token)), op(std::move(op)) {}

    CancelToken token;
    std::optional<QString> op;

    // A child context: cancelled with this one, same operation id.
    Context child() const { return Context{token.child(), op}; }
    Context withOp(QString id) const { return Context{token, std::move(id)}; }

    // Writes a log entry with this context's operation id bound.
    void log(Log::Level level, Log::Category category, const QString &event,
             const std::optional<QString> &message = std::nullopt, const Log::Fields &fields = {}) const;
};

static_assert(!std::is_aggregate_v<Context>, "see the note on Context");

// Suspends until `sender` emits `signal`, or throws CancellationError when the token is cancelled first.
template <typename Sender, typename Signal>
QCoro::Task<void> waitForSignal(Sender *sender, Signal signal, CancelToken token)
{
    token.throwIfCancelled();
    QPointer<Notifier> waker = new Notifier();
    // The waker fires at most once: QCoro resumes through a queued call, and a
    // second emission before that call runs (the signal and a cancel in the
    // same turn) would resume this coroutine again after it has ended.
    auto woken = std::make_shared<bool>(false);
    const auto wake = [waker, woken] {
        if (*woken || !waker)
            return;
        *woken = true;
        waker->fire();
    };
    const auto connection = QObject::connect(sender, signal, waker.data(), wake);
    const quint64 callback = token.onCancel(wake);
    co_await qCoro(waker.data(), &Notifier::fired);
    QObject::disconnect(connection);
    token.removeCallback(callback);
    waker->deleteLater();
    token.throwIfCancelled();
}

// Waits the given time; a cancellation ends the wait at once with CancellationError.
QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancelToken token = {});

// Waits until the reply has finished. A cancellation aborts the reply and
// throws CancellationError; a reply deleted before it finished ends the wait
// with URLError (cancelled).
QCoro::Task<void> finished(QNetworkReply *reply, CancelToken token = {});

// The outcome of one child: a value or an error.
template <typename T>
struct Result {
    std::optional<T> value;
    std::exception_ptr error;

    bool ok() const { return value.has_value(); }
    // The value, or the error rethrown.
    T get() const
    {
        if (error)
            std::rethrow_exception(error);
        return *value;
    }
};

// Awaits children that are already running (QCoro tasks start at once) and
// gives their outcomes in input order. One child's failure never fails the rest.
template <typename T>
QCoro::Task<std::vector<Result<T>>> allSettled(std::vector<QCoro::Task<T>> tasks)
{
    std::vector<Result<T>> results(tasks.size());
    for (size_t i = 0; i < tasks.size(); ++i) {
        try {
            results[i].value.emplace(co_await std::move(tasks[i]));
        } catch (...) {
            results[i].error = std::current_exception();
        }
    }
    co_return results;
}

namespace detail {
template <typename Task>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};
} // namespace detail

// Starts one child per input (make(input, index)) and gives their outcomes in
// input order. A plain function, not a coroutine: `make` is called for every
// input before it returns, so neither it nor `inputs` has to outlive the call
// (the children must take what they need by value). The children's value type
// is deduced from what `make` returns.
template <typename In, typename Make,
          typename T = typename detail::TaskValue<std::invoke_result_t<const Make &, const In &, size_t>>::type>
QCoro::Task<std::vector<Result<T>>> forEachParallel(const std::vector<In> &inputs, const Make &make)
{
    std::vector<QCoro::Task<T>> tasks;
    tasks.reserve(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        tasks.push_back(make(inputs[i], i));
    return allSettled<T>(std::move(tasks));
}

// The shape of work split into children that may fail alone ("one calendar,
// one query"): every failed child is handed to onFailure (which logs it), and
// the whole fails only when every child failed, with the first error that
// `preferred` picks (else the first error). No children is no failure.
template <typename T>
void failOnlyIfAllFailed(const std::vector<Result<T>> &results,
                         const std::function<void(size_t index, const std::exception_ptr &error)> &onFailure,
                         const std::function<bool(const std::exception_ptr &)> &preferred = {})
{
    std::exception_ptr representative;
    bool representativePreferred = false;
    size_t failures = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i].ok())
            continue;
        ++failures;
        const bool isPreferred = preferred && preferred(results[i].error);
        if (!representative || (!representativePreferred && isPreferred)) {
            representative = results[i].error;
            representativePreferred = isPreferred;
        }
        if (onFailure)
            onFailure(i, results[i].error);
    }
    if (!results.empty() && failures == results.size())
        std::rethrow_exception(representative);
}

// The page-token loop of Google's list APIs: reads the first page (no token),
// then the page each answer names in `nextPageToken`, at most maxPages pages,
// handing each page to take() in order. Stops early when the token is
// cancelled (CancellationError).
template <typename Page>
QCoro::Task<void> forEachPage(int maxPages, std::function<QCoro::Task<Page>(std::optional<QString>)> fetchPage,
                              std::function<void(const Page &)> take, CancelToken token = {})
{
    std::optional<QString> pageToken;
    for (int page = 0; page < maxPages; ++page) {
        token.throwIfCancelled();
        const Page answer = co_await fetchPage(pageToken);
        take(answer);
        if (!answer.nextPageToken)
            break;
        pageToken = answer.nextPageToken;
    }
}

namespace detail {
template <typename T>
struct SharedState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    CancelToken token;
    std::unique_ptr<Notifier> notifier = std::make_unique<Notifier>();
};

template <typename T>
QCoro::Task<void> runShared(std::shared_ptr<SharedState<T>> state, QCoro::Task<T> task)
{
    try {
        state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->notifier->fire();
}
} // namespace detail

// One detached operation that many callers await. It runs under a token of
// its own; a waiting caller's cancellation ends only that caller's wait.
template <typename T>
class Shared {
public:
    Shared() = default;

    // Starts make(token) at once, with the shared operation's own token.
    static Shared start(const std::function<QCoro::Task<T>(CancelToken)> &make)
    {
        Shared shared;
        shared.m_state = std::make_shared<detail::SharedState<T>>();
        detail::runShared<T>(shared.m_state, make(shared.m_state->token));
        return shared;
    }

    bool isValid() const { return m_state != nullptr; }
    bool isFinished() const { return m_state && m_state->done; }
    // Cancels the shared operation itself; its waiters receive whatever it ends with.
    void cancel() const
    {
        if (m_state)
            m_state->token.cancel();
    }
    bool operator==(const Shared &other) const { return m_state == other.m_state; }

    // The operation's value or error; a cancelled waiter gets CancellationError
    // while the operation goes on.
    QCoro::Task<T> wait(CancelToken waiter = {}) const
    {
        auto state = m_state;
        if (!state->done)
            co_await waitForSignal(state->notifier.get(), &Notifier::fired, waiter);
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy: co_return of a non-const lvalue would move the value out of
        // the shared state and leave the other waiters an empty one.
        co_return T(*state->value);
    }

private:
    std::shared_ptr<detail::SharedState<T>> m_state;
};

// Starts a task nobody awaits; done (optional) receives its outcome on
// completion. An exception thrown by done is logged, never lost.
template <typename T>
void start(QCoro::Task<T> task, std::function<void(Result<T>)> done = {});

namespace detail {
// Logs an exception a completion callback threw.
void logDoneFailure(const std::exception_ptr &error);

template <typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, std::function<void(Result<T>)> done)
{
    Result<T> result;
    try {
        result.value.emplace(co_await std::move(task));
    } catch (...) {
        result.error = std::current_exception();
    }
    if (!done)
        co_return;
    try {
        done(result);
    } catch (...) {
        logDoneFailure(std::current_exception());
    }
}
QCoro::Task<void> runDetachedVoid(QCoro::Task<void> task, std::function<void(std::exception_ptr)> done);
} // namespace detail

template <typename T>
void start(QCoro::Task<T> task, std::function<void(Result<T>)> done)
{
    detail::runDetached<T>(std::move(task), std::move(done));
}

// A void task nobody awaits; done receives the error, or null on success.
void startVoid(QCoro::Task<void> task, std::function<void(std::exception_ptr)> done = {});

// The time source of time-dependent code; tests use a fake one.
class Clock {
public:
    virtual ~Clock();
    virtual QDateTime now() const = 0;
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancelToken token) = 0;

    // The real clock.
    static std::shared_ptr<Clock> system();
};

// A limit on how long the user waits for a piece of work: when the time has
// passed on the clock before the work ended, it cancels the work's token and
// says so (expired()), so the caller can report the wait as timed out rather
// than as a cancellation. Ending it (end() or destruction) stops the watch.
class Deadline {
public:
    Deadline(std::shared_ptr<Clock> clock, std::chrono::milliseconds after, CancelToken work);
    ~Deadline();
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    bool expired() const;
    void end();

private:
    struct State;
    static QCoro::Task<void> watch(std::shared_ptr<State> state, std::shared_ptr<Clock> clock,
                                   std::chrono::milliseconds after);
    std::shared_ptr<State> m_state;
};

} // namespace Async
