// The place text of an invitation's location: worked out on the main thread
// when the meeting list changes (travel check) and again by the place
// resolver, so a long location must cost no more than a short one. The
// locations hold one long run of non-blank characters, or runs the address
// patterns almost match, at the length invitations really reach.
#include "Services/Places/PlaceQuery.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

QString repeated(const QString &piece, qsizetype units)
{
    QString out;
    out.reserve(units + piece.size());
    while (out.size() < units)
        out += piece;
    return out.left(units);
}

const std::map<std::string, QString> &locations()
{
    static const std::map<std::string, QString> texts = {
        {"online_run", QStringLiteral("Zoom call ") + repeated(QStringLiteral("a"), 16000)},
        {"office_run", QStringLiteral("Seoul office ") + repeated(QStringLiteral("x"), 16000)},
        {"dotted_run", QStringLiteral("Office ") + repeated(QStringLiteral("a."), 16000)},
        {"district_words", repeated(QStringLiteral("강남구 "), 16000)},
        {"road_without_number", repeated(QStringLiteral("서울 강남구 테헤란로 "), 16000)},
        {"digits", QStringLiteral("Room ") + repeated(QStringLiteral("1"), 16000)},
        {"hyphen_run", QStringLiteral("Office ") + repeated(QStringLiteral("a-"), 16000) + QStringLiteral(" x.com/")},
        {"room_then_blanks", QStringLiteral("Room") + repeated(QStringLiteral(" "), 16000) + QStringLiteral(",")},
        {"room_code_blanks", QStringLiteral("A-B-C") + repeated(QStringLiteral(" "), 16000) + QStringLiteral("z!")},
        {"spaces_then_comma", QStringLiteral("a") + repeated(QStringLiteral(" "), 16000) + QStringLiteral("b,")},
        {"open_brackets", repeated(QStringLiteral("("), 16000)},
        {"meeting_room_words", repeated(QStringLiteral("회의실x"), 16000)},
    };
    return texts;
}

// The meeting's place text, computed afresh (the memo is keyed by the text,
// so every round gets a location it has not seen).
void BM_MapLocation(benchmark::State &state, const QString &location)
{
    Meeting meeting;
    meeting.id = QStringLiteral("cal|event");
    meeting.title = QStringLiteral("Sync");
    qint64 round = 0;
    for (auto _ : state) {
        meeting.location = QString::number(++round) + QLatin1Char(' ') + location;
        benchmark::DoNotOptimize(PlaceQuery::mapLocation(meeting));
    }
}

// One pass of the place resolver over a place text: the texts to geocode,
// the street address and the fallback.
void BM_ResolverPass(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlaceQuery::candidates(text));
        benchmark::DoNotOptimize(PlaceQuery::streetAddress(text));
        benchmark::DoNotOptimize(PlaceQuery::fallback(text));
    }
}

void BM_RealAddress(benchmark::State &state)
{
    const QString text = QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층");
    for (auto _ : state)
        benchmark::DoNotOptimize(PlaceQuery::streetAddress(text));
}
BENCHMARK(BM_RealAddress)->Unit(benchmark::kMicrosecond);

void registerAll()
{
    for (const auto &[name, text] : locations()) {
        benchmark::RegisterBenchmark(("BM_MapLocation/" + name).c_str(), BM_MapLocation, text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ResolverPass/" + name).c_str(), BM_ResolverPass, text)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
