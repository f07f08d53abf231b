// The search index over 100,000 documents of realistic size (meetings, prep
// notes, the user's notes and daily briefings; Korean and English), built once
// per run. For one-, two- and three-term queries and for two-character terms,
// reports p50 and p95 of a search through the index (queued to its worker
// thread and awaited, as the application does) and of the same candidate
// query run right after it as raw SQL with the sqlite3 C API on the same file,
// and the ratio of the two p50s. Then the cost of an upsert of 1,000 unchanged
// and of 1,000 changed documents.
//
// QV_SEARCH_BENCH_DOCS=10000 makes a smaller index; QV_SEARCH_BENCH_FILE=path
// keeps the index there (and reuses it on the next run); QV_SEARCH_BENCH_VERBOSE
// prints each query's two times.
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
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <time.h>

namespace {

const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
// QV_SEARCH_BENCH_DOCS makes a smaller index while working on the search itself.
int documentCount()
{
    const int count = qEnvironmentVariableIntValue("QV_SEARCH_BENCH_DOCS");
    return count > 0 ? count : 100000;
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

Fixture &fixture()
{
    static Fixture *instance = [] {
        auto *f = new Fixture;
        // QV_SEARCH_BENCH_FILE keeps the index at that path (reused when it exists) to look at it afterwards.
        const QString kept = qEnvironmentVariable("QV_SEARCH_BENCH_FILE");
        f->path = kept.isEmpty() ? QDir(f->dir.path()).filePath(QStringLiteral("search.sqlite")) : kept;
        const bool reuse = !kept.isEmpty() && QFileInfo::exists(kept);
        f->index = std::make_unique<SearchIndex>(f->path);
        f->docs = corpus(documentCount(), 7);
        QElapsedTimer timer;
        timer.start();
        if (!reuse)
            for (qsizetype from = 0; from < f->docs.size(); from += 5000)
                awaitTask(f->index->upsert(f->docs.mid(from, 5000)));
        fprintf(stderr, "built %d documents in %.1f s (%.0f MB)\n", documentCount(), timer.elapsed() / 1000.0,
                QFileInfo(f->path).size() / 1e6);
        return f;
    }();
    return *instance;
}

constexpr int queriesPerSet = 15;

QStringList queries(int terms, bool twoCharacters)
{
    std::mt19937 random(terms * 31 + (twoCharacters ? 1 : 0));
    QStringList twoSyllable;
    for (const QString &word : koreanWords)
        if (word.size() == 2)
            twoSyllable << word;
    QStringList out;
    for (int q = 0; q < queriesPerSet; ++q) {
        QStringList words;
        for (int i = 0; i < terms; ++i) {
            const bool korean = random() % 3 == 0;
            if (twoCharacters)
                words << twoSyllable[random() % twoSyllable.size()];
            else if (random() % 2 == 0) // a topic word, as typed
                words << (korean ? koreanWords[random() % koreanWords.size()] + QStringLiteral("은")
                                 : englishWords[random() % englishWords.size()]);
            else // a word of the long tail (a name, a project)
                words << word(random, korean);
        }
        out << words.join(QLatin1Char(' '));
    }
    return out;
}

double percentile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))];
}

// The candidate statement the index runs, on its own connection to the same
// file through the sqlite3 C API: prepare, bind, step every row, read every
// column. No ranking and no bodies of the hits. Returns the rows read.
int rawQuery(sqlite3 *db, const QString &query)
{
    const QStringList terms = SearchQuery::terms(query);
    if (terms.isEmpty())
        return 0;
    const bool useIndex = SearchDatabase::usesSubstringIndex(terms);
    const QByteArray sql = SearchDatabase::candidateSQL(static_cast<int>(terms.size()), useIndex);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    int parameter = 1;
    std::vector<QByteArray> values;
    if (useIndex)
        values.push_back(SearchDatabase::matchExpression(terms).toUtf8());
    for (const QString &term : terms)
        values.push_back(term.toUtf8());
    for (const QByteArray &value : values)
        sqlite3_bind_text(statement, parameter++, value.constData(), static_cast<int>(value.size()), SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
        for (int column = 1; column < 6; ++column)
            benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        benchmark::DoNotOptimize(sqlite3_column_double(statement, 6));
        benchmark::DoNotOptimize(sqlite3_column_text(statement, 7));
        ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
}

double threadMillis()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Each query through the index (the worker hop, the candidate query, ranking,
// snippets and context of 20 hits) and, right after it, as raw SQL, so that
// both see the same load on the machine: wall-clock p50 and p95 of both. On a
// busy machine the wall clock mostly measures waiting for a core, so the same
// search is also run on this thread through the index's database class on its
// own connection, and its CPU time compared with the raw query's.
void BM_Search(benchmark::State &state)
{
    Fixture &f = fixture();
    awaitTask(f.index->search(QStringLiteral("warm"), 1, now)); // the index's own connection is open
    SearchDatabase direct(f.path, [] { return now; });
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QStringList list = queries(static_cast<int>(state.range(0)), state.range(1) != 0);
    const bool verbose = qEnvironmentVariableIsSet("QV_SEARCH_BENCH_VERBOSE");
    std::vector<double> ours;
    std::vector<double> raw;
    std::vector<double> oursCPU;
    std::vector<double> rawCPU;
    double rows = 0;
    double hits = 0;
    for (auto _ : state) {
        for (const QString &query : list) {
            QElapsedTimer timer;
            timer.start();
            const auto result = awaitTask(f.index->search(query, 20, now));
            ours.push_back(timer.nsecsElapsed() / 1e6);
            hits += result.size();

            timer.restart();
            double cpu = threadMillis();
            rows += rawQuery(db, query);
            raw.push_back(timer.nsecsElapsed() / 1e6);
            rawCPU.push_back(threadMillis() - cpu);

            cpu = threadMillis();
            benchmark::DoNotOptimize(direct.search(query, 20, now));
            oursCPU.push_back(threadMillis() - cpu);
            if (verbose)
                fprintf(stderr, "%8.1f ms %8.1f ms  cpu %8.1f ms %8.1f ms  %s\n", ours.back(), raw.back(),
                        oursCPU.back(), rawCPU.back(), qPrintable(SearchQuery::terms(query).join(QLatin1Char('|'))));
        }
    }
    sqlite3_close(db);
    state.counters["p50_ms"] = percentile(ours, 0.50);
    state.counters["p95_ms"] = percentile(ours, 0.95);
    state.counters["raw_p50_ms"] = percentile(raw, 0.50);
    state.counters["raw_p95_ms"] = percentile(raw, 0.95);
    state.counters["p50_ratio"] = percentile(ours, 0.50) / percentile(raw, 0.50);
    state.counters["cpu_p50_ms"] = percentile(oursCPU, 0.50);
    state.counters["raw_cpu_p50_ms"] = percentile(rawCPU, 0.50);
    state.counters["cpu_p50_ratio"] = percentile(oursCPU, 0.50) / percentile(rawCPU, 0.50);
    state.counters["candidates"] = rows / static_cast<double>(raw.size());
    state.counters["hits"] = hits / static_cast<double>(ours.size());
}
BENCHMARK(BM_Search)
    ->ArgNames({"terms", "two_chars"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 1,000 documents already stored as they are (no row written), or with a changed body.
void BM_Upsert(benchmark::State &state)
{
    Fixture &f = fixture();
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
    return 0;
}
