#include "Platform/FreedMemory.h"

#include <QRegularExpression>
#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

FreedMemory::FreedMemory(std::shared_ptr<Async::Clock> clock, std::chrono::seconds interval)
    : m_clock(clock ? std::move(clock) : Async::Clock::system()), m_interval(interval)
{
}

void FreedMemory::tuneAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void FreedMemory::keepRegularExpressionsInterpreted()
{
    static const char *const variable = "QT_ENABLE_REGEXP_JIT";
    if (qEnvironmentVariableIsSet(variable))
        return;
    qputenv(variable, "0");
    // Qt reads the variable when it compiles its first pattern.
    (void)QRegularExpression(QStringLiteral("^$")).match(QString());
    qunsetenv(variable);
}

void FreedMemory::releaseNow()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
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
    // On a worker: walking the arenas takes milliseconds that the caller's
    // thread (the main thread, after a refresh) should not wait for.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
    return true;
}
