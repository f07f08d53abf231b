#include "Diagnostics/HangWatchdog.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>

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
    m_outstanding = false;
    m_reported = false;
}

bool HangWatchdog::State::hangAt(qint64 now)
{
    if (m_paused || !m_outstanding || m_reported)
        return false;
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
    }
    m_thread = std::thread([this] { run(); });
}

void HangWatchdog::stop()
{
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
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
    const auto step = std::chrono::milliseconds(std::clamp<qint64>(m_threshold / 5, 5, 500));
    std::unique_lock guard(m_shared->lock);
    while (!m_shared->stopping) {
        const qint64 now = steadyNow();
        if (m_shared->state.shouldPing(now) && m_target) {
            std::weak_ptr<Shared> weak = m_shared;
            QMetaObject::invokeMethod(
                m_target,
                [weak] {
                    if (auto shared = weak.lock()) {
                        std::lock_guard inner(shared->lock);
                        shared->state.answered();
                    }
                },
                Qt::QueuedConnection);
        }
        if (m_shared->state.hangAt(now) && m_onHang) {
            guard.unlock();
            m_onHang(m_threshold);
            guard.lock();
        }
        m_shared->wake.wait_for(guard, step, [this] { return m_shared->stopping; });
    }
}
