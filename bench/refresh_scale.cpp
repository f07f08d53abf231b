// One refresh of the application model against the fake Google server, for
// calendars of growing size: 250, 1,250, 5,000 and 10,000 events today over
// four calendars (their pages fetched, mapped, filtered and published, the
// search index fed), a few of them changed before every refresh as a real
// calendar changes between two refreshes.
//
// Reports the main thread's CPU time of a refresh (median of the timed
// refreshes; it includes the event-loop work of the network replies on the
// main thread) and its wall time. Goal: under 20 ms of main-thread CPU at
// 5,000 events; the figures side by side show how it grows.

#include "IsolatedBenchmarks.h"
#include "ProcessCost.h"
#include "App/AppModel.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Google/CalendarService.h"
#include "Services/Search/SearchIndex.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeAppNeighbours.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeGoogleServer.h"
#include "testkit/FakeNeighbourSet.h"
#include "testkit/FakeSystemEvents.h"
#include "testkit/GoogleTestClients.h"
#include "testkit/MemorySecretStore.h"
#include "testkit/TempDir.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

using namespace QuorvantaTest;

namespace {

const QTimeZone zone("Asia/Seoul");
const QString me = QStringLiteral("me@quorvanta.test");
const QStringList calendars{me, QStringLiteral("team@group.calendar.google.com"),
                            QStringLiteral("sales@group.calendar.google.com"),
                            QStringLiteral("offsite@group.calendar.google.com")};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The events of one calendar: `count` of them through the day, 20 minutes
// each, with two attendees and a join link; `round` renames every 50th.
QJsonArray calendarEvents(int calendar, int count, int round, const QDate &day)
{
    QJsonArray items;
    const QDateTime first(day, QTime(0, 5), zone);
    const qint64 step = std::max<qint64>(1, (23 * 3600) / std::max(1, count));
    for (int i = 0; i < count; ++i) {
        const QDateTime start = first.addSecs(i * step);
        const QString id = QStringLiteral("c%1e%2").arg(calendar).arg(i);
        const QString title = i % 50 == 0 ? QStringLiteral("Review %1 (round %2)").arg(i).arg(round)
                                          : QStringLiteral("Review %1 with the partner team").arg(i);
        items.append(QJsonObject{
            {"id", id},
            {"status", "confirmed"},
            {"summary", title},
            {"location", QStringLiteral("Room %1").arg(i % 40)},
            {"hangoutLink", QStringLiteral("https://meet.google.com/abc-defg-%1").arg(i % 1000, 3, 10, QLatin1Char('0'))},
            {"start", QJsonObject{{"dateTime", start.toUTC().toString(Qt::ISODate)}}},
            {"end", QJsonObject{{"dateTime", start.addSecs(20 * 60).toUTC().toString(Qt::ISODate)}}},
            {"attendees", QJsonArray{QJsonObject{{"email", me}, {"self", true}, {"responseStatus", "accepted"}},
                                     QJsonObject{{"email", QStringLiteral("person%1@partner.test").arg(i % 300)},
                                                 {"responseStatus", "accepted"}}}},
        });
    }
    return items;
}

void BM_Refresh(benchmark::State &state)
{
    const int events = int(state.range(0));
    TempDir dir;
    FakeGoogleServer google;
    google.setCalendarList(QJsonArray{QJsonObject{{"id", me}, {"primary", true}, {"selected", true}},
                                      QJsonObject{{"id", calendars[1]}, {"selected", true}},
                                      QJsonObject{{"id", calendars[2]}, {"selected", true}},
                                      QJsonObject{{"id", calendars[3]}, {"selected", true}}});
    const QDate day(2026, 3, 2);
    const auto serve = [&](int round) {
        for (int c = 0; c < calendars.size(); ++c)
            google.setEvents(c == 0 ? QStringLiteral("primary") : calendars[c],
                             calendarEvents(c, events / int(calendars.size()), round, day));
    };
    serve(0);
    TokenScript tokens;
    auto apiClock = std::make_shared<RecordingClock>();
    auto clock = std::make_shared<FakeClock>(QDateTime(day, QTime(6, 0), zone));
    UserDefaults defaults(dir.filePath("settings.conf"));
    AppSettings::registerDefaults(defaults);
    PeopleDirectory directory(
        dir.filePath("people.json"), []() -> QCoro::Task<bool> { co_return false; },
        [](Async::CancelToken) -> QCoro::Task<PeopleDirectory::Snapshot> { co_return PeopleDirectory::Snapshot{}; },
        [] { return std::optional<QString>(me); }, clock);
    PrepNoteService prepNotes(dir.filePath("prepnotes.json"), {}, [] { return std::optional<QString>(me); }, clock, zone);
    CalendarService::clearCaches();

    AppModel::Dependencies d;
    d.clock = clock;
    d.timeZone = [] { return zone; };
    d.defaults = &defaults;
    d.keychain = Keychain(std::make_shared<MemorySecretStore>());
    d.supportDirectory = dir.path();
    d.google = std::make_shared<FakeGoogleAccount>();
    d.calendar = [&](QDateTime from, QDateTime to, bool all, Async::CancelToken token) {
        return CalendarService(google.calendarBase(), GoogleAPI::Client(tokens.provider(), apiClock),
                               [] { return std::optional<QString>(me); }, zone)
            .fetch(std::move(from), std::move(to), all, Async::Context(std::move(token)));
    };
    d.directory = &directory;
    d.searchIndex = std::make_shared<SearchIndex>(dir.filePath("search.sqlite"), clock);
    d.prepNotes = &prepNotes;
    useFakeNeighbours(d);
    d.timers = std::make_shared<FakeRepeatingTimers>();
    AppModel model(std::move(d));
    model.publishGoogleAccount(true, me, {});
    // The first refresh fills the caches and the index.
    await(model.refresh());

    std::vector<double> cpu, wall;
    int round = 0;
    for (auto _ : state) {
        serve(++round);
        clock->advance(std::chrono::minutes(5));
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        const double before = threadCpuMs();
        await(model.refresh());
        const double used = threadCpuMs() - before;
        state.SetIterationTime(used / 1000.0);
        cpu.push_back(used);
        wall.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.counters["events"] = double(events);
    state.counters["meetings"] = double(model.meetings().size());
    state.counters["main_cpu_ms"] = ProcessCost::median(cpu);
    state.counters["wall_ms"] = ProcessCost::median(wall);
}

} // namespace

BENCHMARK(BM_Refresh)->Arg(250)->Arg(1250)->Arg(5000)->Arg(10000)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return runIsolatedBenchmarks(argc, argv);
}
