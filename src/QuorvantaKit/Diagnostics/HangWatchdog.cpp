/*
 * Runs a thread that posts a queued call to the target and reports a hang when the answer takes as
 * long as the threshold. An event filter and the dispatcher's aboutToBlock signal keep an atomic
 * idle flag current, which tells the thread when it may sleep. The timing decisions sit in State,
 * used here under the shared lock by the watchdog thread, by the answers and by pause and resume.
 * Posted calls and loop callbacks hold weak pointers to the shared block, so one that runs after
 * the watchdog is gone does nothing.
 */
#include "Diagnostics/HangWatchdog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

// Lives on the main thread: every event delivered there marks the loop busy.
class LoopObserver final : public QObject {
public:
    explicit LoopObserver(std::function<void()> wakes) : m_wakes(std::move(wakes)) {}

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        m_wakes();
        return false;
    }

private:
    std::function<void()> m_wakes;
};

} // namespace

void HangWatchdog::Shared::loopBlocks()
{
    // Already marked idle: nothing changed, so the lock is not needed.
    if (loopIdle.exchange(true, std::memory_order_relaxed))
        return;
    // The waiter tests the flag under this lock; notifying without it could fall between that test
    // and the sleep and be lost.
    std::lock_guard guard(lock);
    if (watching)
        wake.notify_all();
}

void HangWatchdog::Shared::loopWakes()
{
    // The common case (already busy) is one load.
    if (!loopIdle.load(std::memory_order_relaxed) || !loopIdle.exchange(false, std::memory_order_relaxed))
        return;
    std::lock_guard guard(lock);
    if (watching)
        wake.notify_all();
}

bool HangWatchdog::State::shouldPing(qint64 now)
{
    if (m_outstanding)
        return false;
    m_outstanding = true;
    m_pingedAt = now;
    return true;
}

void HangWatchdog::State::answered()
{
    // Clearing both lets the next call be posted and a later hang be reported.
    m_outstanding = false;
    m_reported = false;
}

bool HangWatchdog::State::hangAt(qint64 now)
{
    if (m_paused || !m_outstanding || m_reported)
        return false;
    // With a threshold of 2000 and a call posted at 10000, 11999 is still in time and 12000 is a
    // hang.
    if (now - m_pingedAt < m_threshold)
        return false;
    m_reported = true;
    return true;
}

void HangWatchdog::State::pause() { m_paused = true; }

void HangWatchdog::State::resume(qint64 now)
{
    m_paused = false;
    if (m_outstanding)
        m_pingedAt = now; // the wait starts over after the dialog
}

HangWatchdog::HangWatchdog(qint64 thresholdMs, QObject *target, std::function<void(qint64)> onHang)
    : m_threshold(std::max<qint64>(thresholdMs, 1)), m_target(target), m_onHang(std::move(onHang)),
      m_shared(std::make_shared<Shared>(m_threshold))
{
}

HangWatchdog::~HangWatchdog() { stop(); }

qint64 HangWatchdog::steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void HangWatchdog::start()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->stopping = false;
        // Starts as busy, since an idle mark left from an earlier run would let the thread sleep
        // without a deadline.
        m_shared->loopIdle.store(false);
    }
    observeLoop();
    m_thread = std::thread([this] { run(); });
}

void HangWatchdog::stop()
{
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    // Joined without the lock, which run() must take again to finish. This also waits for a
    // running callback, so the callback must not call stop() itself.
    if (m_thread.joinable())
        m_thread.join();
    stopObserving();
}

void HangWatchdog::observeLoop()
{
    QCoreApplication *app = QCoreApplication::instance();
    // An application event filter must live on the application's thread. When this returns early
    // the idle flag stays false, and the loop counts as busy.
    if (!m_target || !app || m_target->thread() != app->thread() || QThread::currentThread() != app->thread())
        return;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(app->thread());
    if (!dispatcher)
        return;
    std::weak_ptr<Shared> weak = m_shared;
    auto *observer = new LoopObserver([weak] {
        if (auto shared = weak.lock())
            shared->loopWakes();
    });
    // The direct connection marks the loop idle before it blocks; a queued one would itself be an
    // event to deliver. Deleting the observer drops the connection.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, observer,
                     [weak] {
                         if (auto shared = weak.lock())
                             shared->loopBlocks();
                     },
                     Qt::DirectConnection);
    app->installEventFilter(observer);
    m_observer = observer;
}

void HangWatchdog::stopObserving()
{
    if (!m_observer)
        return;
    // A QObject may be deleted directly only on its own thread; from another, its event loop does
    // it.
    if (QThread::currentThread() == m_observer->thread())
        delete m_observer;
    else
        m_observer->deleteLater();
    m_observer = nullptr;
}

void HangWatchdog::pause()
{
    std::lock_guard guard(m_shared->lock);
    m_shared->state.pause();
}

void HangWatchdog::resume()
{
    std::lock_guard guard(m_shared->lock);
    m_shared->state.resume(steadyNow());
}

void HangWatchdog::run()
{
    // A fifth of the threshold, kept within 5 to 500 ms: 2000 gives 400, 10 gives 5 and 10000
    // gives 500.
    const auto step = std::chrono::milliseconds(std::clamp<qint64>(m_threshold / 5, 5, 500));
    Shared &shared = *m_shared;
    std::unique_lock guard(shared.lock);
    while (!shared.stopping) {
        const bool idle = shared.loopIdle.load(std::memory_order_relaxed);
        if (!shared.state.isOutstanding()) {
            // Nothing asked of the main thread: while its loop waits for work
            // there is nothing to watch; once it is busy, a short task gets a
            // step to finish before the loop is asked to answer.
            shared.watching = true;
            if (idle)
                shared.wake.wait(guard, [&] { return shared.stopping || !shared.loopIdle.load(std::memory_order_relaxed); });
            else
                shared.wake.wait_for(guard, step, [&] { return shared.stopping || shared.loopIdle.load(std::memory_order_relaxed); });
            shared.watching = false;
            // Coming out of idle goes round again, so the busy loop still gets its step. Only a
            // full step without idling leads on to a call.
            if (idle || shared.stopping || shared.loopIdle.load(std::memory_order_relaxed))
                continue;
        }
        const qint64 now = steadyNow();
        if (shared.state.shouldPing(now) && m_target) {
            std::weak_ptr<Shared> weak = m_shared;
            // Queued, so the answer runs when the target's loop turns and not here, where the lock
            // it needs is held.
            QMetaObject::invokeMethod(
                m_target,
                [weak] {
                    if (auto alive = weak.lock()) {
                        std::lock_guard inner(alive->lock);
                        alive->state.answered();
                    }
                },
                Qt::QueuedConnection);
        }
        if (shared.state.hangAt(now) && m_onHang) {
            // The callback runs unlocked so that answers, pause() and resume() are not held up by
            // it. hangAt() has already noted the report, so it is not repeated.
            guard.unlock();
            m_onHang(m_threshold);
            guard.lock();
        }
        shared.wake.wait_for(guard, step, [&] { return shared.stopping; });
    }
}
