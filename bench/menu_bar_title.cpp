// Shortening of the tray title: a title measured on every redraw of the tray.
#include "Presentation/MenuBarTitle.h"

#include "Support/TextCut.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

// A width like a font's: zero-width spaces take nothing, other characters seven points.
qreal averageWidth(const QString &text)
{
    QString shown = text;
    shown.remove(QChar(0x200B));
    return qreal(TextCut::characterCount(shown)) * 7.0;
}

void BM_ShortenPlainTitle(benchmark::State &state)
{
    const QString title = QStringLiteral("Quarterly planning with the whole partner team (Room 4)");
    for (auto _ : state)
        benchmark::DoNotOptimize(MenuBarTitle::shorten(title, averageWidth));
}
BENCHMARK(BM_ShortenPlainTitle)->Unit(benchmark::kMicrosecond);

// An invitation titled with 300 zero-width spaces, then letters: the start of
// the title always fits, so only a search for the cut point keeps this cheap.
void BM_ShortenInvisibleLead(benchmark::State &state)
{
    const QString title = QString(300, QChar(0x200B)) + QString(state.range(0), QLatin1Char('a'));
    for (auto _ : state)
        benchmark::DoNotOptimize(MenuBarTitle::shorten(title, averageWidth));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ShortenInvisibleLead)->Arg(1000)->Arg(4000)->Arg(8000)->Complexity()->Unit(benchmark::kMillisecond);

// A title of 100,000 zero-width spaces before its words: only the start that
// could ever show is read.
void BM_ShortenHugeInvisibleLead(benchmark::State &state)
{
    const QString title = QString(100000, QChar(0x200B)) + QStringLiteral("Standup");
    for (auto _ : state)
        benchmark::DoNotOptimize(MenuBarTitle::shorten(title, averageWidth));
}
BENCHMARK(BM_ShortenHugeInvisibleLead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
