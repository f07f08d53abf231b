// Simulated weeks of the application model: a fake clock in Seoul, the fake
// Google server answering a working day of 20 meetings over 4 calendars (a
// few of them changed before every refresh), an empty directory and fakes for
// every other neighbour. Each week is seven days of 5-second ticks (120,960)
// and 300-second refreshes (2,016), plus the refreshes the day changes start.
// Runs 4 weeks unless given --weeks=N.
//
// Reports the main thread's CPU time per tick and per refresh (the refresh's
// includes the event-loop work of its network replies on the main thread),
// the resident memory and the heap in use (what the allocator has handed out
// and not got back: free of the allocator's own slack) at the end of day 1 and
// of every week, and their growth per week after the first; and the part of
// the heap SQLite holds, since the search index grows with every day.
//
// Goals: a tick under 50 µs, a refresh under 20 ms of main-thread CPU, no
// growth after the first day beyond noise (under 256 KB a week).

#include "IsolatedBenchmarks.h"
#include "App/AppModel.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Google/CalendarService.h"
#include "Services/Search/SearchIndex.h"
#include "Support/AppSettings.h"
#include "Support/Log.h"
#include "Support/NetworkWatcher.h"
#include "Support/UserDefaults.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeAppNeighbours.h"
#include "testkit/FakeNeighbourSet.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeGoogleServer.h"
#include "testkit/FakeSystemEvents.h"
#include "testkit/GoogleTestClients.h"
#include "testkit/MemorySecretStore.h"
#include "testkit/TempDir.h"
#include "testkit/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <ctime>
#include <cstring>
#include <malloc.h>

using namespace QuorvantaTest;

namespace {

const QTimeZone zone("Asia/Seoul");
const QString me = QStringLiteral("me@quorvanta.test");
const QStringList calendars{QStringLiteral("primary"), QStringLiteral("team@group.calendar.google.com"),
                            QStringLiteral("sales@group.calendar.google.com"),
                            QStringLiteral("offsite@group.calendar.google.com")};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The heap in use, in KB: the bytes handed out by malloc and not freed.
double heapKB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

double residentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// The events of one calendar for the day and the next morning: five meetings
// between 08:00 and 19:00 with attendees; `revision` changes a few titles.
QJsonArray calendarDay(int calendar, const QDate &day, int revision)
{
    QJsonArray items;
    for (const QDate &date : {day, day.addDays(1)}) {
        for (int i = 0; i < 5; ++i) {
            const int slot = calendar * 5 + i;
            const QDateTime start = QDateTime(date, QTime(8 + (slot * 11) / 20, (slot % 2) * 30), zone);
            const bool changed = (slot + revision) % 7 == 0;
            QJsonArray attendees{QJsonObject{{"email", me}, {"self", true}, {"responseStatus", "accepted"}}};
            for (int a = 0; a < 4; ++a)
                attendees.append(QJsonObject{{"email", QStringLiteral("person%1@partner%2.test").arg(slot).arg(a)},
                                             {"displayName", QStringLiteral("Person %1-%2").arg(slot).arg(a)},
                                             {"responseStatus", "accepted"}});
            items.append(QJsonObject{
                {"id", QStringLiteral("e%1-%2").arg(slot).arg(date.toString(Qt::ISODate))},
                {"status", "confirmed"},
                {"summary", QStringLiteral("Meeting %1%2").arg(slot).arg(changed ? QStringLiteral(" (r%1)").arg(revision) : QString())},
                {"location", QStringLiteral("Room %1").arg(slot)},
                {"description", QStringLiteral("Agenda for meeting %1: review, plan, next steps.").arg(slot)},
                {"hangoutLink", QStringLiteral("https://meet.google.com/abc-%1").arg(slot)},
                {"htmlLink", QStringLiteral("https://www.google.com/calendar/event?eid=%1").arg(slot)},
                {"start", QJsonObject{{"dateTime", start.toUTC().toString(Qt::ISODate)}}},
                {"end", QJsonObject{{"dateTime", start.addSecs(1800).toUTC().toString(Qt::ISODate)}}},
                {"attendees", attendees}});
        }
    }
    return items;
}

void serveDay(FakeGoogleServer &google, const QDate &day, int revision)
{
    for (int c = 0; c < calendars.size(); ++c)
        google.setEvents(calendars[c], calendarDay(c, day, revision));
}

void BM_AppWeek(benchmark::State &state)
{
    const int weeks = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TempDir dir;
        FakeGoogleServer google;
        google.setCalendarList(QJsonArray{QJsonObject{{"id", me}, {"primary", true}, {"selected", true}},
                                          QJsonObject{{"id", calendars[1]}, {"selected", true}},
                                          QJsonObject{{"id", calendars[2]}, {"selected", true}},
                                          QJsonObject{{"id", calendars[3]}, {"selected", true}}});
        TokenScript tokens;
        auto apiClock = std::make_shared<RecordingClock>();
        auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(0, 0, 5), zone));
        UserDefaults defaults(dir.filePath("settings.conf"));
        AppSettings::registerDefaults(defaults);
        PeopleDirectory directory(
            dir.filePath("people.json"), []() -> QCoro::Task<bool> { co_return false; },
            [](Async::CancelToken) -> QCoro::Task<PeopleDirectory::Snapshot> { co_return PeopleDirectory::Snapshot{}; },
            [] { return std::optional<QString>(me); }, clock);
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
        auto searchIndex = std::make_shared<SearchIndex>(dir.filePath("search.sqlite"), clock);
        d.searchIndex = searchIndex;
        PrepNoteService prepNotes(dir.filePath("prepnotes.json"), {}, [] { return std::optional<QString>(me); }, clock, zone);
        d.prepNotes = &prepNotes;
        // The meetings are in rooms; the fakes plan no travel, so no geocoding leaves the machine.
        useFakeNeighbours(d);
        d.timers = std::make_shared<FakeRepeatingTimers>();

        AppModel model(std::move(d));
        model.publishGoogleAccount(true, me, {});

        double tickMs = 0, refreshMs = 0, rssDay1 = 0, heapDay1 = 0, sqliteDay1 = 0;
        std::vector<double> rssWeek, heapWeek, sqliteWeek;
        // Freed memory goes back to the system before each reading, so that
        // the resident figure follows what is in use.
        const auto settle = [] {
            AppModel::waitForFileWrites();
            drainEvents();
            malloc_trim(0);
        };
        long ticks = 0, refreshes = 0;
        int revision = 0;
        const auto runRefresh = [&] {
            serveDay(google, clock->now().toTimeZone(zone).date(), ++revision);
            const double before = threadCpuMs();
            await(model.refresh());
            refreshMs += threadCpuMs() - before;
            ++refreshes;
            // The fake server keeps every request it saw; that is the harness's memory, not the model's.
            google.http().clearRequests();
        };

        runRefresh();
        constexpr int ticksPerDay = 86400 / AppModel::tickSeconds;
        constexpr int ticksPerRefresh = AppModel::refreshSeconds / AppModel::tickSeconds;
        for (int day = 0; day < 7 * weeks; ++day) {
            for (int i = 0; i < ticksPerDay; ++i) {
                clock->advance(std::chrono::seconds(AppModel::tickSeconds));
                const QDateTime dayBefore = model.currentDay();
                const double before = threadCpuMs();
                model.tick();
                tickMs += threadCpuMs() - before;
                ++ticks;
                if (model.currentDay() != dayBefore) {
                    // The new day's refresh the tick queued.
                    serveDay(google, clock->now().toTimeZone(zone).date(), ++revision);
                    const double start = threadCpuMs();
                    drainEvents();
                    spinUntil([&] { return !model.isRefreshing(); });
                    refreshMs += threadCpuMs() - start;
                    ++refreshes;
                }
                if ((i + 1) % ticksPerRefresh == 0)
                    runRefresh();
            }
            if (day == 0) {
                settle();
                rssDay1 = residentKB();
                heapDay1 = heapKB();
                sqliteDay1 = sqlite3_memory_used() / 1024.0;
            }
            if (day % 7 == 6) {
                settle();
                rssWeek.push_back(residentKB());
                heapWeek.push_back(heapKB());
                sqliteWeek.push_back(sqlite3_memory_used() / 1024.0);
            }
        }

        state.counters["ticks"] = static_cast<double>(ticks);
        state.counters["refreshes"] = static_cast<double>(refreshes);
        state.counters["tick_us"] = tickMs * 1000.0 / ticks;
        state.counters["refresh_ms"] = refreshMs / refreshes;
        state.counters["meetings"] = static_cast<double>(model.meetings().size());
        state.counters["rss_day1_kb"] = rssDay1;
        state.counters["heap_day1_kb"] = heapDay1;
        state.counters["sqlite_day1_kb"] = sqliteDay1;
        for (int week = 0; week < weeks; ++week) {
            const std::string n = std::to_string(week + 1);
            state.counters["rss_week" + n + "_kb"] = rssWeek[week];
            state.counters["heap_week" + n + "_kb"] = heapWeek[week];
            // The part of the heap that SQLite holds (the search index's page cache).
            state.counters["sqlite_week" + n + "_kb"] = sqliteWeek[week];
        }
        state.counters["rss_growth_week1_kb"] = rssWeek[0] - rssDay1;
        if (weeks > 1) {
            // The mean growth per week after the first, and the largest.
            const double rssPerWeek = (rssWeek[weeks - 1] - rssWeek[0]) / (weeks - 1);
            const double heapPerWeek = (heapWeek[weeks - 1] - heapWeek[0]) / (weeks - 1);
            double rssMax = 0, heapMax = 0;
            for (int week = 1; week < weeks; ++week) {
                rssMax = std::max(rssMax, rssWeek[week] - rssWeek[week - 1]);
                heapMax = std::max(heapMax, heapWeek[week] - heapWeek[week - 1]);
            }
            state.counters["rss_growth_per_week_kb"] = rssPerWeek;
            state.counters["rss_growth_max_week_kb"] = rssMax;
            state.counters["heap_growth_per_week_kb"] = heapPerWeek;
            state.counters["heap_growth_max_week_kb"] = heapMax;
        }
    }
}

int weeksToRun = 4;

} // namespace

int main(int argc, char **argv)
{
    // --weeks=N (one or more) is ours; every other argument is Google Benchmark's.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--weeks=", 8) == 0)
            weeksToRun = std::max(1, std::atoi(argv[i] + 8));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::RegisterBenchmark("BM_AppWeek", BM_AppWeek)
        ->Arg(weeksToRun)
        ->ArgName("weeks")
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
    return runIsolatedBenchmarks(argc, argv);
}
