// The search index over 10,000 and 100,000 documents of realistic size
// (meetings, prep notes, the user's notes and daily briefings; Korean and
// English), each built once per run in a temporary folder. For query sets of
// one, two and three terms of 3 characters or more, of two-character terms and
// of a two-character term with a longer one, reports p50 and p95 of three
// figures: the search through the index (queued to its worker thread and
// awaited, as the application does), the reference search (the plain
// candidate statement, reading whole rows, and ranking them) and the floor:
// plain FTS5 reading every matching row with all its columns (for sets with a
// two-character term, which the trigram table cannot look up, the plain scan
// reading every row that holds a term), with the CPU time of each on this
// thread, and how many queries gave other hits than the reference (must be 0).
// Then the cost of an upsert of 1,000 unchanged and of 1,000 changed documents.
//
// QV_SEARCH_BENCH_DOCS=10000 runs one size only; QV_SEARCH_BENCH_DIR=folder
// keeps the index files there (and reuses them on the next run);
// QV_SEARCH_BENCH_VERBOSE prints each query's times; QV_SEARCH_BENCH_ROUNDS=n
// runs each set n times; QV_SEARCH_BENCH_PROFILE=n runs only our search, n
// times, to profile it.
#include "Services/Search/SearchDatabase.h"
#include "Services/Search/SearchIndex.h"
#include "Services/Search/SearchQuery.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <time.h>

namespace {

const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
// QV_SEARCH_BENCH_DOCS runs one size only.
bool sizeWanted(int count)
{
    const int only = qEnvironmentVariableIntValue("QV_SEARCH_BENCH_DOCS");
    return only <= 0 || only == count;
}

const QStringList englishWords = {
    "budget", "roadmap", "pricing", "hiring", "launch", "contract", "renewal", "security", "review", "migration",
    "customer", "partner", "forecast", "pipeline", "quarter", "design", "research", "platform", "mobile", "billing",
    "analytics", "onboarding", "support", "latency", "storage", "network", "compliance", "audit", "marketing",
    "campaign", "revenue", "churn", "retention", "integration", "vendor", "legal", "finance", "operations",
    "infrastructure", "kubernetes", "database", "payments", "checkout", "search", "ranking", "feedback", "survey",
    "interview", "offsite", "strategy", "planning", "goals", "metrics", "dashboard", "incident", "postmortem",
    "release", "testing", "quality", "performance"};
const QStringList koreanWords = {
    "예산", "로드맵", "가격", "채용", "출시", "계약", "갱신", "보안", "검토", "이전", "고객", "파트너", "전망",
    "분기", "디자인", "연구", "플랫폼", "모바일", "결제", "분석", "온보딩", "지원", "지연", "저장소", "네트워크",
    "감사", "마케팅", "캠페인", "매출", "이탈", "통합", "법무", "재무", "운영", "인프라", "데이터베이스", "전략",
    "계획", "목표", "지표", "장애", "출시일", "품질", "성능", "엔비디아", "삼성", "현대", "카카오"};
const QStringList companies = {"Acme", "Globex", "Initech", "Umbrella", "Hooli", "Vandelay", "엔비디아", "삼성전자",
                               "카카오", "네이버", "Stark", "Wayne"};
const QStringList people = {"Dana Kim dana@acme.io", "Min-jun Lee minjun@globex.kr", "Sara Park sara@initech.com",
                            "Alex Chen alex@hooli.com", "지수 최 jisoo@naver.com", "Tom Baker tom@umbrella.co",
                            "Ji-ho Kang jiho@kakao.com", "Priya Rao priya@stark.io"};

// A long tail of made-up words (English-like and Hangul), so that a query
// term matches a realistic share of the documents rather than most of them.
QStringList tailWords(bool korean)
{
    std::mt19937 random(korean ? 11 : 13);
    static const char *const onsets[] = {"b", "br", "c", "ch", "d", "f", "g", "gr", "h", "k", "l", "m", "n", "p",
                                         "pl", "r", "s", "st", "t", "tr", "v", "w", "z"};
    static const char *const vowels[] = {"a", "e", "i", "o", "u", "ai", "ou", "ea"};
    QStringList out;
    while (out.size() < 6000) {
        QString word;
        const int syllables = 2 + static_cast<int>(random() % 2);
        for (int i = 0; i < syllables; ++i) {
            if (korean)
                word += QChar(0xAC00 + static_cast<int>(random() % 11172));
            else
                word += QString::fromLatin1(onsets[random() % 23]) + QString::fromLatin1(vowels[random() % 8]);
        }
        out << word;
    }
    return out;
}

QString word(std::mt19937 &random, bool korean)
{
    static const QStringList englishTail = tailWords(false);
    static const QStringList koreanTail = tailWords(true);
    const QStringList &topics = korean ? koreanWords : englishWords;
    if (random() % 100 < 3)
        return topics[random() % topics.size()];
    // Zipf-like: low ranks are common, the tail is rare.
    const QStringList &tail = korean ? koreanTail : englishTail;
    const double u = std::uniform_real_distribution<double>(0, 1)(random);
    const auto rank = static_cast<qsizetype>(std::pow(static_cast<double>(tail.size()), u)) - 1;
    return tail[std::clamp<qsizetype>(rank, 0, tail.size() - 1)];
}

QString sentence(std::mt19937 &random, int words, bool korean)
{
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << word(random, korean);
    return out.join(QLatin1Char(' ')) + (korean ? QStringLiteral("입니다.") : QStringLiteral("."));
}

QString text(std::mt19937 &random, int characters, bool korean)
{
    QString out;
    while (out.size() < characters)
        out += sentence(random, 6 + random() % 10, korean) + QLatin1Char(random() % 5 == 0 ? '\n' : ' ');
    return out;
}

// Documents in groups of four per meeting (meeting, prep, note) plus daily briefings.
QList<SearchIndex::Doc> corpus(int count, int seed)
{
    std::mt19937 random(seed);
    QList<SearchIndex::Doc> docs;
    docs.reserve(count);
    int meeting = 0;
    while (docs.size() < count) {
        const bool korean = random() % 2 == 0;
        const QString id = QStringLiteral("ev%1").arg(meeting++);
        const QDateTime at = now.addSecs(-static_cast<qint64>(random() % (365 * 86400)));
        const QString title = companies[random() % companies.size()] + QLatin1Char(' ')
            + (korean ? koreanWords : englishWords)[random() % (korean ? koreanWords : englishWords).size()];
        QStringList attendees;
        for (int i = 0; i < 2 + static_cast<int>(random() % 4); ++i)
            attendees << people[random() % people.size()];
        docs << SearchIndex::Doc{"m:" + id, SearchIndex::Kind::meeting, id, title,
                                 at.toString(Qt::ISODate) + QStringLiteral("\nRoom 4\n") + text(random, 300, korean),
                                 attendees.join(QStringLiteral(", ")), at};
        if (docs.size() < count && random() % 3 != 0)
            docs << SearchIndex::Doc{"p:" + id, SearchIndex::Kind::prep, id, title, text(random, 1500, korean), {}, at};
        if (docs.size() < count && random() % 4 == 0)
            docs << SearchIndex::Doc{"n:" + id, SearchIndex::Kind::note, id, title, text(random, 200, korean), {}, at};
        if (docs.size() < count && meeting % 6 == 0) {
            const QDate day = at.date();
            docs << SearchIndex::Doc{"b:" + day.toString(Qt::ISODate) + QString::number(meeting), SearchIndex::Kind::brief,
                                     std::nullopt, QStringLiteral("Daily briefing · ") + day.toString(Qt::ISODate),
                                     text(random, 500, korean), {}, at};
        }
    }
    return docs;
}

struct Fixture {
    QTemporaryDir dir;
    QList<SearchIndex::Doc> docs;
    QString path;
    std::unique_ptr<SearchIndex> index;
};

// The indexes by size; emptied before the application object goes, since each
// index ends its worker thread through the event loop.
std::map<int, std::unique_ptr<Fixture>> &fixtures()
{
    static std::map<int, std::unique_ptr<Fixture>> built;
    return built;
}
template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> out;
    bool done = false;
    auto runner = [](QCoro::Task<T> task, std::optional<T> *out, bool *done) -> QCoro::Task<void> {
        out->emplace(co_await std::move(task));
        *done = true;
    };
    auto running = runner(std::move(task), &out, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*out);
}

Fixture &fixture(int count)
{
    std::unique_ptr<Fixture> &slot = fixtures()[count];
    if (slot)
        return *slot;
    slot = std::make_unique<Fixture>();
    Fixture *f = slot.get();
    // QV_SEARCH_BENCH_DIR keeps the index there (reused when it exists) to look at it afterwards.
    const QString kept = qEnvironmentVariable("QV_SEARCH_BENCH_DIR");
    const QString name = QStringLiteral("search-%1.sqlite").arg(count);
    f->path = kept.isEmpty() ? QDir(f->dir.path()).filePath(name) : QDir(kept).filePath(name);
    const bool reuse = !kept.isEmpty() && QFileInfo::exists(f->path);
    f->index = std::make_unique<SearchIndex>(f->path);
    f->docs = corpus(count, 7);
    QElapsedTimer timer;
    timer.start();
    if (!reuse)
        for (qsizetype from = 0; from < f->docs.size(); from += 5000)
            awaitTask(f->index->upsert(f->docs.mid(from, 5000)));
    fprintf(stderr, "built %d documents in %.1f s (%.0f MB)\n", count, timer.elapsed() / 1000.0, QFileInfo(f->path).size() / 1e6);
    return *f;
}

constexpr int queriesPerSet = 15;

enum QuerySet { oneTerm, twoTerms, threeTerms, twoCharacters, twoCharactersAndLonger };

// A word of 3 characters or more, as typed: a topic word (Korean with a
// particle that the terms drop) or a word of the long tail (a name, a project).
QString longWord(std::mt19937 &random)
{
    for (;;) {
        const bool korean = random() % 3 == 0;
        const QString typed = random() % 2 == 0 ? (korean ? koreanWords[random() % koreanWords.size()] + QStringLiteral("은")
                                                         : englishWords[random() % englishWords.size()])
                                                : word(random, korean);
        const QStringList terms = SearchQuery::terms(typed);
        if (terms.size() == 1 && terms[0].size() >= 3)
            return typed;
    }
}

QStringList queries(QuerySet set)
{
    std::mt19937 random(static_cast<unsigned>(set) * 31 + 3);
    QStringList twoSyllable;
    for (const QString &word : koreanWords)
        if (word.size() == 2)
            twoSyllable << word;
    QStringList out;
    for (int q = 0; q < queriesPerSet; ++q) {
        QStringList words;
        switch (set) {
        case oneTerm:
        case twoTerms:
        case threeTerms:
            for (int i = 0; i <= static_cast<int>(set); ++i)
                words << longWord(random);
            break;
        case twoCharacters:
            words << twoSyllable[random() % twoSyllable.size()];
            break;
        case twoCharactersAndLonger:
            words << twoSyllable[random() % twoSyllable.size()] << longWord(random);
            break;
        }
        out << words.join(QLatin1Char(' '));
    }
    return out;
}

double threadMillis()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))];
}

// The floor: plain FTS5 reading every matching row with all its columns, on
// its own connection (for a term under 3 characters, the plain scan reading
// every row that holds a term). Returns the rows read.
int floorQuery(sqlite3 *db, const QString &query)
{
    const QStringList terms = SearchQuery::terms(query);
    if (terms.isEmpty())
        return 0;
    const bool useIndex = SearchDatabase::usesSubstringIndex(terms);
    QByteArray sql = QByteArrayLiteral("SELECT rowid, id, kind, meeting_id, title, body, people, at, updated, norm FROM docs WHERE ");
    std::vector<QByteArray> values;
    if (useIndex) {
        sql += QByteArrayLiteral("rowid IN (SELECT rowid FROM docs_fts WHERE docs_fts MATCH ?)");
        values.push_back(SearchDatabase::matchExpression(terms).toUtf8());
    } else {
        QByteArrayList conditions;
        for (const QString &term : terms) {
            conditions << QByteArrayLiteral("instr(norm, ?) > 0");
            values.push_back(term.toUtf8());
        }
        sql += conditions.join(" OR ");
    }
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    for (size_t i = 0; i < values.size(); ++i)
        sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].constData(), static_cast<int>(values[i].size()), SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
        for (int column = 1; column < 10; ++column)
            benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
}

// Each query of the set three ways, one right after the other so that all
// three see the same load on the machine: through the index (its worker hop,
// the search, snippets and context of 20 hits), the reference search on this
// thread over its own connection, and the floor. Wall-clock p50 and p95. On a
// busy machine the wall clock mostly measures waiting for a core, so our
// search also runs on this thread over its own connection, and its CPU time
// is set against the floor's and the reference's.
void BM_Search(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    if (!sizeWanted(count)) {
        state.SkipWithError("size not wanted (QV_SEARCH_BENCH_DOCS)");
        for (auto _ : state) {
        }
        return;
    }
    Fixture &f = fixture(count);
    awaitTask(f.index->search(QStringLiteral("warm"), 1, now)); // the index's own connection is open
    SearchDatabase reference(f.path, [] { return now; });
    SearchDatabase direct(f.path, [] { return now; });
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QStringList list = queries(static_cast<QuerySet>(state.range(1)));
    const bool verbose = qEnvironmentVariableIsSet("QV_SEARCH_BENCH_VERBOSE");
    std::vector<double> ours;
    std::vector<double> plain;
    std::vector<double> floor;
    std::vector<double> oursCPU;
    std::vector<double> plainCPU;
    std::vector<double> floorCPU;
    double rows = 0;
    double hits = 0;
    int differing = 0;
    // QV_SEARCH_BENCH_PROFILE=n: only our search, on this thread, n rounds (to profile it alone).
    const int profileRounds = qEnvironmentVariableIntValue("QV_SEARCH_BENCH_PROFILE");
    if (profileRounds > 0) {
        for (auto _ : state) {
            for (int round = 0; round < profileRounds; ++round) {
                for (const QString &query : list) {
                    const double cpu = threadMillis();
                    benchmark::DoNotOptimize(direct.search(query, 20, now));
                    oursCPU.push_back(threadMillis() - cpu);
                }
            }
        }
        sqlite3_close(db);
        state.counters["cpu_p50_ms"] = percentile(oursCPU, 0.50);
        state.counters["cpu_p95_ms"] = percentile(oursCPU, 0.95);
        return;
    }
    // QV_SEARCH_BENCH_ROUNDS=n runs the set n times, for steadier p95 figures on a busy machine.
    const int rounds = std::max(1, qEnvironmentVariableIntValue("QV_SEARCH_BENCH_ROUNDS"));
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (const QString &query : list) {
                QElapsedTimer timer;
                timer.start();
                const auto result = awaitTask(f.index->search(query, 20, now));
                ours.push_back(timer.nsecsElapsed() / 1e6);
                hits += result.size();

                timer.restart();
                double cpu = threadMillis();
                const auto expected = reference.referenceSearch(query, 20, now);
                plain.push_back(timer.nsecsElapsed() / 1e6);
                plainCPU.push_back(threadMillis() - cpu);
                differing += result == expected ? 0 : 1;

                timer.restart();
                cpu = threadMillis();
                rows += floorQuery(db, query);
                floor.push_back(timer.nsecsElapsed() / 1e6);
                floorCPU.push_back(threadMillis() - cpu);

                cpu = threadMillis();
                benchmark::DoNotOptimize(direct.search(query, 20, now));
                oursCPU.push_back(threadMillis() - cpu);
                if (verbose)
                    fprintf(stderr, "%8.1f ms %8.1f ms %8.1f ms  cpu %8.1f ms %8.1f ms %8.1f ms  %s\n", ours.back(), plain.back(),
                            floor.back(), oursCPU.back(), plainCPU.back(), floorCPU.back(),
                            qPrintable(SearchQuery::terms(query).join(QLatin1Char('|'))));
            }
        }
    }
    sqlite3_close(db);
    state.counters["p50_ms"] = percentile(ours, 0.50);
    state.counters["p95_ms"] = percentile(ours, 0.95);
    state.counters["ref_p50_ms"] = percentile(plain, 0.50);
    state.counters["ref_p95_ms"] = percentile(plain, 0.95);
    state.counters["floor_p50_ms"] = percentile(floor, 0.50);
    state.counters["floor_p95_ms"] = percentile(floor, 0.95);
    state.counters["p50_vs_floor"] = percentile(ours, 0.50) / percentile(floor, 0.50);
    state.counters["p50_vs_ref"] = percentile(ours, 0.50) / percentile(plain, 0.50);
    state.counters["cpu_p50_ms"] = percentile(oursCPU, 0.50);
    state.counters["ref_cpu_p50_ms"] = percentile(plainCPU, 0.50);
    state.counters["floor_cpu_p50_ms"] = percentile(floorCPU, 0.50);
    state.counters["cpu_p50_vs_floor"] = percentile(oursCPU, 0.50) / percentile(floorCPU, 0.50);
    state.counters["cpu_p95_ms"] = percentile(oursCPU, 0.95);
    state.counters["ref_cpu_p95_ms"] = percentile(plainCPU, 0.95);
    state.counters["floor_cpu_p95_ms"] = percentile(floorCPU, 0.95);
    state.counters["floor_rows"] = rows / static_cast<double>(floor.size());
    state.counters["hits"] = hits / static_cast<double>(ours.size());
    // Must be 0: the search gives the reference's hits.
    state.counters["differing"] = differing;
}
BENCHMARK(BM_Search)
    ->ArgNames({"docs", "set"})
    ->ArgsProduct({{10000, 100000}, {oneTerm, twoTerms, threeTerms, twoCharacters, twoCharactersAndLonger}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 1,000 documents already stored as they are (no row written), or with a changed body.
void BM_Upsert(benchmark::State &state)
{
    Fixture &f = fixture(sizeWanted(100000) ? 100000 : 10000);
    const bool changed = state.range(0) != 0;
    QList<SearchIndex::Doc> docs = f.docs.mid(f.docs.size() / 5, 1000);
    int round = 0;
    int written = 0;
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            for (auto &doc : docs)
                doc.body = doc.body.left(200) + QStringLiteral(" revision %1").arg(++round);
            state.ResumeTiming();
        }
        written = awaitTask(f.index->upsert(docs));
    }
    state.counters["rows_written"] = written;
}
BENCHMARK(BM_Upsert)->ArgName("changed")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Counts as a test run: the log goes to a temporary folder.
    Log::markTestProgram();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtures().clear();
    return 0;
}
