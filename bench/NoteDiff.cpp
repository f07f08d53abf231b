// The note editor re-diffs the note after every pause in typing, so the diff
// of an ordinary note must stay well under a frame budget. Two sizes: the
// largest pair of notes that still gets the full comparison table, and two
// long notes that take the front-and-back comparison.
#include "BenchNotes.h"
#include "Models/NoteDiff.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using BenchNotes::makeEdit;
using BenchNotes::makeNote;

// Cuts a note down to at most `maxTokens` tokens.
QString limitTokens(const QString &note, qsizetype maxTokens)
{
    return NoteDiff::tokens(note).mid(0, maxTokens).join(QString());
}

void segmentsWithTable(benchmark::State &state)
{
    // The largest square pair of notes within the table's bound.
    const QString base = limitTokens(makeNote(800, 7), 1'224);
    QString edited = makeEdit(base, 11);
    while (NoteDiff::tokens(edited).size() < 1'224)
        edited += QStringLiteral(" Another line the user typed.");
    edited = limitTokens(edited, 1'224);
    const qint64 pairs = qint64(NoteDiff::tokens(base).size()) * NoteDiff::tokens(edited).size();
    if (pairs > NoteDiff::maxTablePairs) {
        state.SkipWithError("notes too long for the table");
        return;
    }
    state.counters["base_tokens"] = double(NoteDiff::tokens(base).size());
    state.counters["text_tokens"] = double(NoteDiff::tokens(edited).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(NoteDiff::segments(base, edited));
}
BENCHMARK(segmentsWithTable)->Unit(benchmark::kMillisecond);

void segmentsLinear(benchmark::State &state)
{
    const QString base = makeNote(4'000, 21);
    const QString edited = makeEdit(base, 23);
    state.counters["base_tokens"] = double(NoteDiff::tokens(base).size());
    state.counters["text_tokens"] = double(NoteDiff::tokens(edited).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(NoteDiff::segments(base, edited));
}
BENCHMARK(segmentsLinear)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
