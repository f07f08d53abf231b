// Restyling the note editor after a pause in typing: the word diff against
// the generated note and the re-colouring of every line, for notes of 2,000
// to 20,000 characters. It runs on the interface thread, so it must fit well
// in one frame (16 ms) for typing never to stutter.
#include "WidgetBenchMain.h"

#include "BenchNotes.h"
#include "Views/Editor/NoteEditor.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

void restyle(benchmark::State &state)
{
    // About seven characters a word: enough words, then cut to size.
    const int characters = static_cast<int>(state.range(0));
    const QString base = BenchNotes::makeNote(characters / 5, 7).left(characters);
    const QString text = BenchNotes::makeEdit(base, 11);
    NoteEditor editor(text, base, {});
    editor.resize(280, editor.heightForWidth(280));
    for (auto _ : state)
        editor.restyle();
    state.counters["characters"] = static_cast<double>(text.size());
    state.counters["userRuns"] = static_cast<double>(editor.userRanges().size());
}
BENCHMARK(restyle)->Arg(2'000)->Arg(6'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
