// How long the extraction of a company line takes on a page at the byte cap:
// an ordinary page, and pages built to make the patterns backtrack (many
// unclosed tags, a title that never closes).
#include "Services/AI/CompanySites.h"

#include <benchmark/benchmark.h>

namespace {

// Repeats whole copies of the piece while they fit the cap: with a cap of 100 bytes, the 7 bytes
// of "<title>" would go in 14 times, making 98. The piece must not be empty, or the loop would
// never end.
QString capped(const QByteArray &piece)
{
    QByteArray page;
    while (page.size() + piece.size() <= CompanySites::maxPageBytes)
        page += piece;
    return QString::fromUtf8(page);
}

void run(benchmark::State &state, const QString &page)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CompanySites::extractAbout(page));
    // size() counts UTF-16 units, which equal bytes here because the pages are plain ASCII.
    state.SetBytesProcessed(state.iterations() * page.size());
}

void ordinaryPage(benchmark::State &state)
{
    // Head and closing tags come on top of the capped body, so this page ends slightly above the
    // cap.
    const QString page = QStringLiteral("<html><head><title>Acme</title><meta name=\"description\" content=\"Anvils\">"
                                        "</head><body>") +
                         capped("<p>Lorem ipsum dolor sit amet.</p>\n") + QStringLiteral("</body></html>");
    run(state, page);
}

void unclosedMetaTags(benchmark::State &state) { run(state, capped("<meta name=\"description\" ")); }

void unclosedTitles(benchmark::State &state) { run(state, capped("<title>")); }

// Here the tags do close, but none has a content attribute.
void metaWithoutContent(benchmark::State &state) { run(state, capped("<meta property='og:description' x>")); }

// Each content value runs on until the first quote of the next copy, and no tag ever closes.
void unclosedQuotes(benchmark::State &state) { run(state, capped("<meta name=\"description\" content=\"")); }

void titleOpenersWithoutCloser(benchmark::State &state) { run(state, capped("<title x>")); }

// Unquoted attributes with no ">" anywhere on the page.
void attributesWithoutEnd(benchmark::State &state) { run(state, capped("<meta a=b c=d e=f ")); }

} // namespace

BENCHMARK(ordinaryPage)->Unit(benchmark::kMillisecond);
BENCHMARK(unclosedMetaTags)->Unit(benchmark::kMillisecond);
BENCHMARK(unclosedTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(metaWithoutContent)->Unit(benchmark::kMillisecond);
BENCHMARK(unclosedQuotes)->Unit(benchmark::kMillisecond);
BENCHMARK(titleOpenersWithoutCloser)->Unit(benchmark::kMillisecond);
BENCHMARK(attributesWithoutEnd)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
