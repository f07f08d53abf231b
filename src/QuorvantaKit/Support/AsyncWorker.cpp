/*
 * Holds the process-wide state behind onWorker: the pool its jobs run on, the sum of their CPU
 * time and an optional probe. Each job makes its meter before it runs the probe, so the probe's
 * CPU time counts too.
 */
#include "Support/AsyncWorker.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>

namespace Async {

namespace {

std::atomic<qint64> cpuTotal{0};

std::mutex probeLock;
std::function<void()> probe;

qint64 threadCPUNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

QThreadPool &workerPool()
{
    // Never destroyed: a job may still end while the process exits.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        // Half the ideal thread count, kept within 2 and 4: 2 gives 2, 6 gives 3, 16 gives 4.
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 2, 4));
        p->setExpiryTimeout(poolThreadExpiryMs);
        p->setObjectName(QStringLiteral("Async.worker"));
        return p;
    }();
    return *pool;
}

qint64 workerCPUNanoseconds() { return cpuTotal.load(std::memory_order_relaxed); }

void setWorkerProbe(std::function<void()> fn)
{
    std::lock_guard guard(probeLock);
    probe = std::move(fn);
}

namespace detail {

void runWorkerProbe()
{
    std::function<void()> fn;
    {
        std::lock_guard guard(probeLock);
        fn = probe;
    }
    // Called on the copy, after probeLock is released, so a probe that blocks does not hold up
    // setWorkerProbe.
    if (fn)
        fn();
}

WorkerCPUMeter::WorkerCPUMeter() : m_started(threadCPUNow()) {}

WorkerCPUMeter::~WorkerCPUMeter() { cpuTotal.fetch_add(threadCPUNow() - m_started, std::memory_order_relaxed); }

} // namespace detail

} // namespace Async
