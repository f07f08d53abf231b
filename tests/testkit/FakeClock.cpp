#include "testkit/FakeClock.h"

#include "testkit/AwaitTask.h"

#include <algorithm>
#include <vector>

namespace QuorvantaTest {

FakeClock::FakeClock(QDateTime start) : m_now(start.toUTC()) {}

QCoro::Task<void> FakeClock::sleep(std::chrono::milliseconds duration, Async::CancelToken token)
{
    token.throwIfCancelled();
    if (duration.count() <= 0)
        co_return;
    Async::Notifier notifier;
    const quint64 id = m_nextId++;
    m_sleepers.emplace(id, Sleeper{m_now.addMSecs(duration.count()), &notifier});
    try {
        co_await Async::waitForSignal(&notifier, &Async::Notifier::fired, token);
    } catch (...) {
        m_sleepers.erase(id);
        throw;
    }
    m_sleepers.erase(id);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const QDateTime target = m_now.addMSecs(by.count());
    for (;;) {
        // The earliest sleeper due by the target wakes first, with the clock at its deadline.
        auto next = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const auto &a, const auto &b) {
            return a.second.deadline < b.second.deadline || (a.second.deadline == b.second.deadline && a.first < b.first);
        });
        if (next == m_sleepers.end() || next->second.deadline > target)
            break;
        m_now = std::max(m_now, next->second.deadline);
        Async::Notifier *notifier = next->second.notifier;
        m_sleepers.erase(next);
        notifier->fire();
        drainEvents(); // the woken code runs (and may sleep again) before the next deadline
    }
    m_now = target;
    drainEvents();
}

} // namespace QuorvantaTest
