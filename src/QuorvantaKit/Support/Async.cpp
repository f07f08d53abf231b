/*
 * Implements cancellation tokens, waits that a token can end, detached tasks and deadlines on top
 * of QCoro. Cancelling a token runs its registered callbacks at once, and these wake a suspended
 * wait, which then throws CancellationError. A deadline joins the pieces: a detached task sleeps
 * on a clock under a token of its own and cancels the work's token if the time runs out. State is
 * held through shared pointers, so a coroutine can outlast the handle that started it.
 */
#include "Support/Async.h"

#include "Support/URLError.h"

#include <QNetworkReply>

#include <map>

namespace Async {

struct CancelToken::State {
    bool cancelled = false;
    // Starts at 1 because 0 is the id onCancel() returns when nothing was registered.
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> callbacks;
    std::shared_ptr<void> parentLink; // removes this token's entry from its parent when it goes away
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

bool CancelToken::isCancelled() const { return m_state->cancelled; }

void CancelToken::cancel() const
{
    if (m_state->cancelled)
        return;
    // Set before the callbacks run, so a callback that cancels again returns at once, and one that
    // registers another callback has it run immediately instead of stored.
    m_state->cancelled = true;
    // Callbacks may resume coroutines that add or remove callbacks: take them all first.
    auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    // The loop runs over a local map, so removing an entry now does not stop it from being called.
    // Callbacks must tolerate a late call, as the waits here do with their woken flag.
    for (auto &[id, fn] : callbacks)
        fn();
}

CancelToken CancelToken::child() const
{
    CancelToken child;
    // The parent's callbacks have already been run, so a child made now must start out cancelled;
    // a link would never fire.
    if (isCancelled()) {
        child.m_state->cancelled = true;
        return child;
    }
    // The parent holds the child weakly; when the child goes away its entry in the parent goes too.
    std::weak_ptr<State> weakChild = child.m_state;
    const quint64 id = onCancel([weakChild] {
        if (auto state = weakChild.lock())
            CancelToken(state).cancel();
    });
    std::weak_ptr<State> weakParent = m_state;
    // The pointer is null, but a shared_ptr still runs its deleter, here when the child's state is
    // destroyed. Without it a long-lived parent would gather one dead entry per child.
    child.m_state->parentLink = std::shared_ptr<void>(nullptr, [weakParent, id](void *) {
        if (auto parent = weakParent.lock())
            parent->callbacks.erase(id);
    });
    return child;
}

void CancelToken::throwIfCancelled() const
{
    if (m_state->cancelled)
        throw CancellationError();
}

quint64 CancelToken::onCancel(std::function<void()> fn) const
{
    if (m_state->cancelled) {
        fn();
        return 0;
    }
    const quint64 id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(fn));
    return id;
}

void CancelToken::removeCallback(quint64 id) const
{
    if (id != 0)
        m_state->callbacks.erase(id);
}

void Context::log(Log::Level level, Log::Category category, const QString &event, const std::optional<QString> &message,
                  const Log::Fields &fields) const
{
    Log::OpBinding binding(op);
    Log::shared().write(level, category, event, message, fields);
}

QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancelToken token)
{
    token.throwIfCancelled();
    // The timer lives in the coroutine frame: it survives the suspension and is destroyed, and so
    // stopped, when the wait returns or throws.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await waitForSignal(&timer, &QTimer::timeout, token);
}

QCoro::Task<void> finished(QNetworkReply *reply, CancelToken token)
{
    QPointer<QNetworkReply> guard = reply;
    // Checked before the finished state, so a cancelled token throws even when the reply is
    // already complete.
    if (token.isCancelled()) {
        if (guard && !guard->isFinished())
            guard->abort();
        throw CancellationError();
    }
    if (!guard || guard->isFinished())
        co_return;
    // Woken once by whichever comes first: the reply's end, its destruction,
    // or the cancellation (which also aborts the reply).
    QPointer<Notifier> waker = new Notifier();
    auto woken = std::make_shared<bool>(false);
    const auto wake = [waker, woken] {
        if (*woken || !waker)
            return;
        *woken = true;
        waker->fire();
    };
    const auto onFinished = QObject::connect(reply, &QNetworkReply::finished, waker.data(), wake);
    const auto onDestroyed = QObject::connect(reply, &QObject::destroyed, waker.data(), wake);
    // abort() itself emits finished, which wakes the wait, and the wake() after it then does
    // nothing. That call matters when there is no running reply left to abort.
    const quint64 callback = token.onCancel([guard, wake] {
        if (guard && !guard->isFinished())
            guard->abort();
        wake();
    });
    co_await qCoro(waker.data(), &Notifier::fired);
    QObject::disconnect(onFinished);
    QObject::disconnect(onDestroyed);
    token.removeCallback(callback);
    waker->deleteLater();
    // Must come before the check below: an aborted reply counts as finished, so a cancelled wait
    // would otherwise return as if it had succeeded.
    token.throwIfCancelled();
    if (!guard || !guard->isFinished())
        throw URLError(URLError::cancelled, QStringLiteral("The request was deleted before it finished."));
}

namespace detail {
void logDoneFailure(const std::exception_ptr &error)
{
    Log::shared().write(Log::Level::error, Log::Category::app, QStringLiteral("async.completion_failed"),
                        Log::message(error), Log::describe(error));
}

QCoro::Task<void> runDetachedVoid(QCoro::Task<void> task, std::function<void(std::exception_ptr)> done)
{
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        // Kept and handed over after the block, so that an exception thrown by done is not
        // mistaken for one from the task and passed to done a second time.
        error = std::current_exception();
    }
    if (!done)
        co_return;
    try {
        done(error);
    } catch (...) {
        logDoneFailure(std::current_exception());
    }
}
} // namespace detail

void startVoid(QCoro::Task<void> task, std::function<void(std::exception_ptr)> done)
{
    // The returned task is dropped on purpose: the coroutine is already running and carries on
    // without it.
    detail::runDetachedVoid(std::move(task), std::move(done));
}

Clock::~Clock() = default;

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancelToken token) override
    {
        return Async::sleep(duration, std::move(token));
    }
};
} // namespace

std::shared_ptr<Clock> Clock::system()
{
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

// Two tokens keep the directions apart: watch ends only the timer, and work is what a timeout
// cancels.
struct Deadline::State {
    CancelToken work;
    CancelToken watch;
    bool expired = false;
};

Deadline::Deadline(std::shared_ptr<Clock> clock, std::chrono::milliseconds after, CancelToken work)
    : m_state(std::make_shared<State>())
{
    // Must be set before the watch starts, because the coroutine begins running inside the call
    // below.
    m_state->work = std::move(work);
    // The watch gets the shared state and not this, so it can finish after the Deadline is gone.
    startVoid(watch(m_state, std::move(clock), after));
}

Deadline::~Deadline() { end(); }

bool Deadline::expired() const { return m_state->expired; }

void Deadline::end() { m_state->watch.cancel(); }

QCoro::Task<void> Deadline::watch(std::shared_ptr<State> state, std::shared_ptr<Clock> clock,
                                  std::chrono::milliseconds after)
{
    try {
        co_await clock->sleep(after, state->watch);
    } catch (const CancellationError &) {
        co_return; // the work ended in time
    }
    // Work already cancelled for another reason leaves expired false, so that cancellation is not
    // reported as a timeout.
    if (state->watch.isCancelled() || state->work.isCancelled())
        co_return;
    // Set before cancelling, because cancel() runs callbacks at once and code they reach may
    // already ask expired().
    state->expired = true;
    state->work.cancel();
}

} // namespace Async
