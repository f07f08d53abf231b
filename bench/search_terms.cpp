// The terms of what the user typed into the search field, worked out on the
// search worker for every query: a pasted text of many distinct words must
// cost no more than reading it once.
#include "Services/Search/SearchQuery.h"

#include <benchmark/benchmark.h>

namespace {

void BM_TermsOfDistinctWords(benchmark::State &state)
{
    QString query;
    for (qint64 i = 0; query.size() < state.range(0); ++i)
        query += QStringLiteral("word%1 ").arg(i);
    query.truncate(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchQuery::terms(query));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TermsOfDistinctWords)->Arg(100000)->Arg(1000000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
