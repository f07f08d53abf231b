// The cost of one log entry on the caller's thread, saturated (entries back to
// back) and at a realistic rate (one every 100 µs), and how many entries per
// second the writer thread formats and appends.
#include "Support/Log.h"
#include "Support/SystemLogSink.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

class NullSink final : public SystemLogSink {
public:
    void emitLine(Log::Level, Log::Category, const QString &line) override { benchmark::DoNotOptimize(line.size()); }
};

QString message200()
{
    QString m = QStringLiteral("calendar fetch for jane.doe@example.com failed with Authorization: Bearer "
                               "ya29.a0AfH6SMBx3fake-token_value after retrying the request; the server said quota exceeded ");
    while (m.size() < 200)
        m += QLatin1Char('x');
    return m.left(200);
}

const Log::Fields fields4 = {{"calendar", "3ij4032qvzk23"}, {"status", 503}, {"ms", 1234}, {"offline", false}};

double threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Caller-thread cost, saturated: entries back to back, faster than the writer
// empties the queue; the timed loop measures only what the caller does.
void BM_LogWriteCallerThread(benchmark::State &state)
{
    QTemporaryDir dir;
    Log log(dir.path(), 2000000, 5, std::make_shared<NullSink>());
    const QString message = message200();
    for (auto _ : state)
        log.write(Log::Level::warning, Log::Category::calendar, QStringLiteral("fetch.failed"), message, fields4);
    log.flush(); // after the timed loop
}
BENCHMARK(BM_LogWriteCallerThread)->Iterations(200000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Caller-thread cost at a realistic rate: one entry every 100 µs, so that the
// writer is idle (and has to be woken) for most entries. Only the write call
// is timed (wall time, manual); "caller_cpu_us" is its CPU time on this thread.
void BM_LogWriteCallerEvery100us(benchmark::State &state)
{
    QTemporaryDir dir;
    Log log(dir.path(), 2000000, 5, std::make_shared<NullSink>());
    const QString message = message200();
    double cpu = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        next += std::chrono::microseconds(100);
        while (std::chrono::steady_clock::now() < next) // spin: a sleep would round up to the timer slack
            ;
        const double cpuBefore = threadCpuUs();
        const auto before = std::chrono::steady_clock::now();
        log.write(Log::Level::warning, Log::Category::calendar, QStringLiteral("fetch.failed"), message, fields4);
        const auto after = std::chrono::steady_clock::now();
        cpu += threadCpuUs() - cpuBefore;
        state.SetIterationTime(std::chrono::duration<double>(after - before).count());
    }
    state.counters["caller_cpu_us"] = cpu / state.iterations();
    log.flush();
}
BENCHMARK(BM_LogWriteCallerEvery100us)->Iterations(20000)->UseManualTime()->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The file writer's throughput: entries formatted and appended to the file,
// per second of wall time, and per second of the writer thread's CPU time
// ("writer_entries_per_cpu_s": the process's CPU time less this thread's,
// the writer being the only other busy thread), which a busy machine
// disturbs less.
void BM_LogFileWriterThroughput(benchmark::State &state)
{
    QTemporaryDir dir;
    Log log(dir.path(), 2000000, 5, std::make_shared<NullSink>());
    const QString message = message200();
    const int batch = 2000;
    const auto cpuUs = [](clockid_t clock) {
        timespec ts{};
        clock_gettime(clock, &ts);
        return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
    };
    double writerCpu = 0;
    for (auto _ : state) {
        const double processBefore = cpuUs(CLOCK_PROCESS_CPUTIME_ID);
        const double callerBefore = cpuUs(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < batch; ++i)
            log.write(Log::Level::warning, Log::Category::calendar, QStringLiteral("fetch.failed"), message, fields4);
        log.flush();
        writerCpu += (cpuUs(CLOCK_PROCESS_CPUTIME_ID) - processBefore) - (cpuUs(CLOCK_THREAD_CPUTIME_ID) - callerBefore);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["writer_entries_per_cpu_s"] = state.iterations() * batch / (writerCpu / 1e6);
}
BENCHMARK(BM_LogFileWriterThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scrubbers alone on the same message.
void BM_LogScrub(benchmark::State &state)
{
    const QString message = message200();
    for (auto _ : state)
        benchmark::DoNotOptimize(Log::scrub(message));
}
BENCHMARK(BM_LogScrub)->Unit(benchmark::kMicrosecond);

// The scrubbers on a run of "eyJ" (outside text may hold anything): the cost
// must grow with the length, not with its square.
void BM_LogScrubLongTokenRun(benchmark::State &state)
{
    const QString text = QStringLiteral("eyJ").repeated(state.range(0) / 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(Log::scrub(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LogScrubLongTokenRun)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Log::markTestProgram();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
