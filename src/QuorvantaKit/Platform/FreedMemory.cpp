#include "Platform/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

FreedMemory::FreedMemory(std::shared_ptr<Async::Clock> clock, std::chrono::seconds interval)
    : m_clock(clock ? std::move(clock) : Async::Clock::system()), m_interval(interval)
{
}

bool FreedMemory::releaseIfDue()
{
    const QDateTime now = m_clock->now();
    if (m_last) {
        const qint64 since = m_last->secsTo(now);
        if (since >= 0 && since < m_interval.count())
            return false;
    }
    m_last = now;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    return true;
}
