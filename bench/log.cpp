// The cost of one log entry on the caller's thread, and how many entries per
// second the file writer keeps up with.
#include "Support/Log.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

class NullSink final : public Log::SystemLogSink {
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

// Caller-thread cost: the entries go to a queue that a writer thread empties;
// the timed loop measures only what the caller does.
void BM_LogWriteCallerThread(benchmark::State &state)
{
    QTemporaryDir dir;
    Log log(dir.path(), 2000000, 5, std::make_shared<NullSink>());
    const QString message = message200();
    for (auto _ : state)
        log.write(Log::Level::warning, Log::Category::calendar, QStringLiteral("fetch.failed"), message, fields4);
    log.flush(); // after the timed loop
}
BENCHMARK(BM_LogWriteCallerThread)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The file writer's throughput: entries written and appended to the file, per second.
void BM_LogFileWriterThroughput(benchmark::State &state)
{
    QTemporaryDir dir;
    Log log(dir.path(), 2000000, 5, std::make_shared<NullSink>());
    const QString message = message200();
    const int batch = 2000;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            log.write(Log::Level::warning, Log::Category::calendar, QStringLiteral("fetch.failed"), message, fields4);
        log.flush();
    }
    state.SetItemsProcessed(state.iterations() * batch);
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
