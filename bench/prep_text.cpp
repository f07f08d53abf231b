// Every text function of the prompts reads outside text (meeting titles,
// invite descriptions, mail subjects and bodies, Slack messages, model
// answers). Each must stay linear: a 100 KB hostile input through any of them
// has to finish well under 10 ms. The inputs repeat the prefixes of the
// patterns without completing them, stack white space where the patterns have
// open repetitions, and mix scripts, combining marks and emoji.
#include "Services/AI/PrepNoteReader.h"
#include "Services/AI/PrepPrompt.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>

namespace {

// That is 51,200 code units at two bytes each, so a text of Hangul and a text of spaces weigh the
// same in memory.
constexpr qsizetype targetUnits = 100 * 1024 / 2; // 100 KB of UTF-16

// Repeats the piece until the target is reached, then adds the tail once. The result is never
// shorter than targetUnits and overshoots by less than one piece: a space with tail "x" gives
// 51,199 spaces and the x. The piece must not be empty, or the loop would not end.
QString fill(const QString &piece, const QString &tail = {})
{
    QString out;
    // Leaves room for the last piece's overshoot and the tail, so the loop does not reallocate.
    out.reserve(targetUnits + piece.size() + tail.size());
    while (out.size() + tail.size() < targetUnits)
        out += piece;
    return out + tail;
}

// Built on the first call and shared afterwards; the keys become the second half of the benchmark
// names. A one-letter tail makes a long run of spaces end in something other than white space. In
// near_alias every "Jane" runs into another letter, at the seams too ("JaneJanex") and at the end
// ("Janet"), so it never stands as a whole word.
const std::map<std::string, QString> &hostileTexts()
{
    static const std::map<std::string, QString> texts = {
        {"spaces", fill(QStringLiteral(" "), QStringLiteral("x"))},
        {"unicode_spaces", fill(QStringLiteral("\u3000\u00A0\u2003"), QStringLiteral("x"))},
        {"near_alias", fill(QStringLiteral("Janex Jane"), QStringLiteral("t"))},
        {"alias_everywhere", fill(QStringLiteral("Jane Doe's Jane님 Jane이 "))},
        {"alias_then_spaces", QStringLiteral("Jane") + fill(QStringLiteral(" "), QStringLiteral("x"))},
        {"korean_prefixes", fill(QStringLiteral("최근 받은 "))},
        {"korean_open", QStringLiteral("최근 받은 메일") + fill(QStringLiteral(" "), QStringLiteral("x"))},
        {"korean_media", fill(QStringLiteral("메일들 슬랙 메시지와 "))},
        {"korean_almost", fill(QStringLiteral("이메일에 따르 "))},
        {"english_prefixes", fill(QStringLiteral("according to the recent "))},
        {"english_open", QStringLiteral("according to the emails and messages") + fill(QStringLiteral(" "), QStringLiteral("x"))},
        {"english_almost", fill(QStringLiteral("based on the recent slack messages and e-mail"))},
        {"sentences", fill(QStringLiteral("a.  b!  c?  "))},
        {"combining", fill(QStringLiteral("e\u0301\u0302\u0303"))},
        {"emoji", fill(QStringLiteral("👩‍👩‍👧🇰🇷🏳️‍🌈"))},
        {"mixed_scripts", fill(QStringLiteral("会議ミーティング회의meeting"))},
    };
    return texts;
}

// Computed once during static initialization, before main, so the secondPerson timings do not
// include building the list.
const QStringList aliases = PrepPrompt::readerAliases(QStringLiteral("Jane Doe"), QStringLiteral("jane.doe@corp.example"),
                                                      {QStringLiteral("jdoe"), QStringLiteral("김민준")});

// Registers each function with each text, 7 × 16 = 112 benchmarks, named like "language/spaces" so
// that a filter can pick one. Times are only reported: no limit is enforced here.
void registerAll()
{
    using Function = std::function<void(const QString &)>;
    const std::vector<std::pair<std::string, Function>> functions = {
        {"language", [](const QString &t) { benchmark::DoNotOptimize(PrepPrompt::language(t)); }},
        {"isWritten", [](const QString &t) { benchmark::DoNotOptimize(PrepPrompt::isWritten(QStringLiteral("Korean"), t)); }},
        {"secondPerson", [](const QString &t) { benchmark::DoNotOptimize(PrepPrompt::secondPerson(t, aliases)); }},
        {"stripSourceTalk", [](const QString &t) { benchmark::DoNotOptimize(PrepPrompt::stripSourceTalk(t)); }},
        {"readerAliases",
         [](const QString &t) { benchmark::DoNotOptimize(PrepPrompt::readerAliases(t, t, {t})); }},
        {"searchExclusions",
         [](const QString &t) {
             // Filling the reader is inside the timed call, but QString shares its data, so these
             // assignments copy no text.
             PrepNoteReader reader;
             reader.email = t;
             reader.name = t;
             benchmark::DoNotOptimize(reader.searchExclusions());
         }},
        {"userMessage",
         [](const QString &t) {
             Meeting meeting;
             meeting.title = t;
             meeting.details = t;
             // A fixed start, together with UTC and the C locale below, keeps the prompt's input
             // the same on every run and machine.
             meeting.start = QDateTime(QDate(2026, 3, 2), QTime(1, 0), QTimeZone::utc());
             meeting.end = meeting.start.addSecs(3600);
             const std::vector<EmailSnippet> emails{{QStringLiteral("m"), QStringLiteral("t"), t, t, std::nullopt, t}};
             benchmark::DoNotOptimize(PrepPrompt::userMessage(meeting, emails, {}, QStringLiteral("jane.doe@corp.example"),
                                                              QStringLiteral("Jane Doe"), {}, {true, false, 30, 30},
                                                              QStringLiteral("English"), t, QTimeZone::utc(), QLocale::c()));
         }},
    };
    for (const auto &[name, function] : functions) {
        for (const auto &[label, text] : hostileTexts()) {
            // The lambda keeps its own copies because it runs only after registerAll has returned
            // and its function list is gone.
            benchmark::RegisterBenchmark((name + "/" + label).c_str(), [function = function, text = text](benchmark::State &state) {
                for (auto _ : state)
                    function(text);
                // Counts the text once per iteration, although userMessage receives it in six
                // places and readerAliases in three, so their bytes per second are not comparable
                // with those of language.
                state.SetBytesProcessed(state.iterations() * text.size() * 2);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before RunSpecifiedBenchmarks, which would otherwise find nothing to run.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
