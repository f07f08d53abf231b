// Simulated weeks of the application model: a fake clock in Seoul, the fake
// Google server answering a working day of 20 meetings over 4 calendars (a
// few of them changed before every refresh), the fake AI server behind the
// real prep-note, people-brief and daily-brief generators, an empty directory
// and fakes for every other neighbour. Each week is seven days of 5-second
// ticks (120,960) and 300-second refreshes (2,016), plus the refreshes the
// day changes start.
//
// Every simulated day the user does what a user does: each meeting gets its
// automatic prep note shortly before it starts, the card of the next meeting
// is shown (its people briefs are asked for), the daily brief is made in the
// morning, and around noon the user looks at tomorrow (and asks for its
// brief) and at yesterday before going back to today.
//
// Runs 4 weeks unless given --weeks=N; --days=N runs N days instead (a quick
// look, e.g. under heaptrack, with --exit-at-end to end the process right
// after the last reading so that what is still held shows as not freed; two
// such runs of different lengths show what grows). --quiet-nights skips the refreshes between
// 22:00 and 06:00, where nothing changes (the ticks still run).
//
// Reports the main thread's CPU time per tick and per refresh (the refresh's
// includes the event-loop work of its network replies on the main thread).
// At the end of every day, once in-flight work is done and freed memory went
// back to the system (malloc_trim), one line: the resident memory (and what it
// was before the trim), its private part (RssAnon: without mapped files and
// libraries), the heap in use (what the allocator has handed out and not got
// back by the allocator's count, which includes the chunks the threads' caches
// keep), the bytes the program holds (counted at every malloc and free, free
// of any allocator slack), the part SQLite holds and the prep notes held in
// memory of those stored. At every week's end, the mappings whose resident
// size changed by 32 KB or more (the main heap, the other anonymous memory, a
// library or the executable, whose pages count once first read). Then a table of the
// week-end readings with each week's growth (week 1's from the end of day 1),
// and the number of entries of each of the model's lists, maps and task books
// at the end of every week, so that a structure that keeps growing shows,
// and the growth a week of the line fitted to every day's reading from day 8.
//
// Goals: a tick under 50 µs, a refresh under 20 ms of main-thread CPU, no
// growth after the first day beyond noise (under 256 KB a week).

#include "IsolatedBenchmarks.h"
#include "App/AppModel.h"
#include "Platform/FreedMemory.h"
#include "Services/AI/AttendeeBriefService.h"
#include "Services/AI/MorningBriefService.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Google/CalendarService.h"
#include "Services/Search/SearchIndex.h"
#include "Support/AppSettings.h"
#include "Support/AsyncWorker.h"
#include "Support/Log.h"
#include "Support/NetworkWatcher.h"
#include "Support/UserDefaults.h"

#include "testkit/AITestRig.h"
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
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <map>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>

using namespace QuorvantaTest;

namespace {

const QTimeZone zone("Asia/Seoul");
const QString me = QStringLiteral("me@quorvanta.test");
const QStringList calendars{QStringLiteral("primary"), QStringLiteral("team@group.calendar.google.com"),
                            QStringLiteral("sales@group.calendar.google.com"),
                            QStringLiteral("offsite@group.calendar.google.com")};

struct RunOptions {
    int days = 28;
    bool quietNights = false;
    // Ends the process right after the last day's reading, with everything
    // still held, so that heaptrack lists it as not freed.
    bool exitAtEnd = false;
};
RunOptions options;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The heap in use, in KB, as the allocator counts it: every chunk not in its
// free lists. That includes the chunks each thread's cache (tcache) keeps for
// reuse, which fill slowly as worker threads come and go.
double heapKB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

} // namespace

// The bytes the program holds, counted at every allocation and free of every
// thread and library (the definitions below take the place of the C library's
// for the whole process). Free of any allocator slack, so a structure that
// keeps growing shows here first.
namespace {
std::atomic<long long> liveBytes{0};
}

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    if (p)
        liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    if (p)
        liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void *realloc(void *old, size_t size)
{
    const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void *p = __libc_realloc(old, size);
    if (p)
        liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)) - before, std::memory_order_relaxed);
    else if (size == 0 && old)
        liveBytes.fetch_sub(before, std::memory_order_relaxed);
    return p;
}

void free(void *p)
{
    if (p)
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    __libc_free(p);
}

void *memalign(size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    if (p)
        liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

// The bytes held, in KB (see liveBytes).
double liveKB()
{
    return static_cast<double>(liveBytes.load(std::memory_order_relaxed)) / 1024.0;
}

// A line of /proc/self/status in KB: "VmRSS" (all resident pages) or
// "RssAnon" (the private ones, without the mapped files and libraries).
double statusKB(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble();
    return 0;
}

double residentKB()
{
    return statusKB("VmRSS");
}

double anonymousKB()
{
    return statusKB("RssAnon");
}

// The resident KB of every mapping, summed by what is mapped: a file's path,
// "[heap]", "[stack]" or "[anonymous]" (the allocator's other arenas, thread
// stacks and other private memory).
std::map<QString, double> mappedKB()
{
    std::map<QString, double> sizes;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return sizes;
    static const QRegularExpression header(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ \\S+ \\S+ \\S+ \\S+\\s*(.*)$"));
    QString current = QStringLiteral("[anonymous]");
    for (const QByteArray &raw : smaps.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (const auto m = header.match(line); m.hasMatch()) {
            current = m.captured(1).isEmpty() ? QStringLiteral("[anonymous]") : m.captured(1);
        } else if (line.startsWith(QLatin1String("Rss:"))) {
            sizes[current] += line.mid(4).trimmed().split(QLatin1Char(' ')).value(0).toDouble();
        }
    }
    return sizes;
}

// Prints the mappings whose resident size changed by 32 KB or more since
// `before`, and makes `before` the current reading.
void printMappingChanges(std::map<QString, double> &before)
{
    std::map<QString, double> now = mappedKB();
    for (const auto &[name, kb] : now) {
        const double was = before.count(name) ? before.at(name) : 0.0;
        if (std::abs(kb - was) >= 32)
            std::printf("  mapped %+6.0f KB  %s\n", kb - was, qPrintable(name));
    }
    for (const auto &[name, kb] : before)
        if (!now.count(name) && kb >= 32)
            std::printf("  mapped %+6.0f KB  %s\n", -kb, qPrintable(name));
    before = std::move(now);
}

// The least-squares slope of `values` (one a day) from index `first` on, per day.
double fittedSlope(const std::vector<double> &values, std::size_t first)
{
    const std::size_t n = values.size() > first ? values.size() - first : 0;
    if (n < 2)
        return 0;
    double meanX = 0, meanY = 0;
    for (std::size_t i = first; i < values.size(); ++i) {
        meanX += double(i);
        meanY += values[i];
    }
    meanX /= double(n);
    meanY /= double(n);
    double covariance = 0, variance = 0;
    for (std::size_t i = first; i < values.size(); ++i) {
        covariance += (double(i) - meanX) * (values[i] - meanY);
        variance += (double(i) - meanX) * (double(i) - meanX);
    }
    return covariance / variance;
}

// Runs the event loop until `done` holds, woken by the events themselves
// rather than by polling; gives up after `limit`.
template <typename Predicate>
bool runUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const QDeadlineTimer deadline(limit);
    // A wake-up now and then, so that a wait nothing ends still ends.
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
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

// The AI server's answers, by the kind of request: the people of a meeting as
// the attendee-brief JSON, a daily brief as its JSON, anything else a prep note.
FakeHttpServer::Response aiAnswer(const FakeAIServer::ChatCall &call)
{
    static const QRegularExpression address(QStringLiteral("person\\d+@partner\\d\\.test"));
    if (call.system.contains(QStringLiteral("\"people\""))) {
        QJsonArray people;
        QSet<QString> seen;
        for (auto match = address.globalMatch(call.user); match.hasNext();) {
            const QString email = match.next().captured();
            if (seen.contains(email))
                continue;
            seen.insert(email);
            people.append(QJsonObject{{"email", email},
                                      {"headline", QStringLiteral("Head of Partnerships")},
                                      {"summary", QStringLiteral("Owes the revised numbers from the last review.")},
                                      {"company_about", QStringLiteral("A partner that builds logistics software.")}});
        }
        return FakeAIServer::answer(QString::fromUtf8(QJsonDocument(QJsonObject{{"people", people}}).toJson()));
    }
    if (call.system.contains(QStringLiteral("\"summary\"")))
        return FakeAIServer::answer(QStringLiteral(
            "{\"summary\": \"A full day of partner reviews; the afternoon planning needs the revised numbers.\", "
            "\"focus\": [{\"text\": \"Bring the revised numbers.\", \"meeting\": 1}]}"));
    return FakeAIServer::answer(QStringLiteral(
        "- Review where the plan stands and what changed since last time.\n"
        "- Ask for the revised numbers before the next step is agreed.\n"
        "- Agree who follows up, and by when."));
}

// The facts of one attendee without Google or company sites: a few earlier
// meetings, no mail, one line about the company.
AttendeeBriefService::Lookups cheapLookups()
{
    AttendeeBriefService::Lookups l;
    l.person = [](QString, Async::CancelToken) -> QCoro::Task<std::optional<PeopleDirectory::Person>> {
        co_return std::nullopt;
    };
    l.calendarHistory = [](QString, QDateTime, std::optional<QString>, int,
                           Async::Context) -> QCoro::Task<std::optional<CalendarService::HistoryAnswer>> {
        co_return CalendarService::HistoryAnswer{3, std::nullopt};
    };
    l.mailHistory = [](QString, std::optional<QString>, int, int, Async::Context) -> QCoro::Task<GmailService::History> {
        co_return GmailService::History{};
    };
    l.latestBody = [](QString, int, Async::Context) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    l.companyAbout = [](QString domain, Async::CancelToken) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("%1 builds logistics software.").arg(domain);
    };
    return l;
}

QCoro::Task<PrepNoteReader> readerOfMe(Meeting)
{
    PrepNoteReader reader;
    reader.email = me;
    reader.name = QStringLiteral("Me");
    co_return reader;
}

void BM_AppWeek(benchmark::State &state)
{
    const int days = options.days;
    const int weeks = days / 7;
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

        // The AI server: a session bound to a fake ID token, every chat answered by kind.
        AITestRig rig;
        // Counted here: the server's own record of requests is emptied as the run goes.
        auto chats = std::make_shared<std::atomic<long>>(0);
        rig.server.setChatHandler([chats](const FakeAIServer::ChatCall &call) {
            ++*chats;
            return aiAnswer(call);
        });
        const KavriClient kavri = rig.client;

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

        // Prep notes by the real generator: no mailbox, Slack or recap, the fake AI server writing.
        PrepNoteService::Environment prepEnvironment;
        prepEnvironment.client = [kavri] { return std::optional<KavriClient>(kavri); };
        prepEnvironment.reader = readerOfMe;
        prepEnvironment.setting = [&defaults](const QString &key) { return defaults.integer(key); };
        prepEnvironment.clock = clock;
        prepEnvironment.zone = zone;
        PrepNoteService prepNotes(
            dir.filePath("prepnotes.json"),
            [prepEnvironment](Meeting meeting, std::optional<QString> readerNotes, Async::Context context) {
                return PrepNoteService::generate(std::move(meeting), std::move(readerNotes), prepEnvironment,
                                                 std::move(context));
            },
            [] { return std::optional<QString>(me); }, clock, zone);
        d.prepNotes = &prepNotes;
        useFakeNeighbours(d);
        // The AI service is configured.
        auto ai = std::make_shared<FakeAISessions>();
        ai->client = true;
        d.ai = ai;
        d.kavriClient = [kavri] { return std::optional<KavriClient>(kavri); };
        d.prepReader = readerOfMe;
        d.attendeeBrief = [](Attendee attendee, Meeting meeting, PrepNoteReader reader, QString language,
                             bool gmailAllowed, KavriClient client, Async::Context context) {
            return AttendeeBriefService::brief(std::move(attendee), std::move(meeting), std::move(reader),
                                               std::move(language), gmailAllowed, std::move(client),
                                               std::move(context), cheapLookups());
        };
        MorningBriefService::Environment briefEnvironment;
        briefEnvironment.clock = clock;
        briefEnvironment.zone = zone;
        briefEnvironment.debugInputPath = [path = dir.filePath(MorningBriefService::debugInputFileName)] { return path; };
        d.briefBuilder = [kavri, briefEnvironment](QDateTime day, std::vector<Meeting> meetings,
                                                   MorningBriefService::PrepTexts prepTexts, Async::Context context) {
            PrepNoteReader reader;
            reader.email = me;
            return MorningBriefService::generateWithReason(std::move(meetings), std::move(day), std::move(prepTexts),
                                                           std::move(reader), false, kavri, std::move(context),
                                                           briefEnvironment);
        };
        d.timers = std::make_shared<FakeRepeatingTimers>();

        AppModel model(std::move(d));
        model.publishGoogleAccount(true, me, {});

        double tickMs = 0, refreshMs = 0, rssDay1 = 0, anonDay1 = 0, heapDay1 = 0, liveDay1 = 0, sqliteDay1 = 0;
        std::map<QString, double> mappings; // resident KB per mapping at the last reading
        std::vector<double> rssDaily, anonDaily; // the readings at every day's end
        std::vector<double> rssWeek, anonWeek, heapWeek, liveWeek, sqliteWeek;
        std::vector<std::vector<std::pair<QString, qsizetype>>> sizesWeek;
        // Freed memory goes back to the system before each reading, so that
        // the resident figure follows what is in use.
        // Work still in flight (a brief, a log line the writer has not taken
        // yet) is not growth, so the readings wait for it to end.
        const auto idle = [&] {
            if (prepNotes.runningCount() > 0 || model.isRefreshing())
                return false;
            for (const auto &[name, size] : model.structureSizes())
                if ((name == QLatin1String("briefTasks") || name == QLatin1String("dailyBriefTasks")) && size > 0)
                    return false;
            return true;
        };
        const auto settle = [&] {
            runUntil(idle);
            AppModel::waitForFileWrites();
            drainEvents();
            Log::shared().flush();
            // In the app, a pool's idle thread ends after 30 s (and gives its
            // allocator cache back); the simulated day passes in seconds, so
            // the threads end here, as they would have many times a day.
            Async::workerPool().waitForDone();
            QThreadPool::globalInstance()->waitForDone();
            malloc_trim(0);
        };
        // The servers keep every request they saw; that is the harness's memory, not the model's.
        const auto forgetRequests = [&] {
            google.http().clearRequests();
            rig.server.http().clearRequests();
        };
        long ticks = 0, refreshes = 0;
        int revision = 0;
        // Wall-clock time spent waiting for refreshes and for the AI work, in ms.
        double refreshWallMs = 0, aiWallMs = 0;
        QElapsedTimer wall;
        const auto runRefresh = [&] {
            serveDay(google, clock->now().toTimeZone(zone).date(), ++revision);
            const double before = threadCpuMs();
            wall.start();
            await(model.refresh());
            refreshWallMs += wall.nsecsElapsed() / 1e6;
            refreshMs += threadCpuMs() - before;
            ++refreshes;
            forgetRequests();
        };
        // The card of the next meeting is on show: its people briefs are asked for.
        const auto showNextCard = [&] {
            const QDateTime now = clock->now();
            for (const Meeting &meeting : model.meetings())
                if (meeting.start > now) {
                    model.ensurePersonBriefs(meeting);
                    break;
                }
        };
        // Around noon: tomorrow (and its brief), then yesterday, then today again.
        const auto browseDays = [&] {
            model.showDay(1);
            runUntil([&] { return !model.isLoadingDay(); });
            model.toggleBrief(model.displayedDay(), model.dayMeetings());
            runUntil([&] { return model.briefGeneratingDays().isEmpty(); });
            model.toggleBrief(model.displayedDay(), model.dayMeetings());
            model.showDay(-1);
            runUntil([&] { return !model.isLoadingDay(); });
            model.showDay(0);
            forgetRequests();
        };

        runRefresh();
        constexpr int ticksPerDay = 86400 / AppModel::tickSeconds;
        constexpr int ticksPerRefresh = AppModel::refreshSeconds / AppModel::tickSeconds;
        for (int day = 0; day < days; ++day) {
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
                    runUntil([&] { return !model.isRefreshing(); });
                    refreshMs += threadCpuMs() - start;
                    ++refreshes;
                }
                if ((i + 1) % ticksPerRefresh == 0) {
                    const int hour = clock->now().toTimeZone(zone).time().hour();
                    if (options.quietNights && (hour >= 22 || hour < 6))
                        continue;
                    runRefresh();
                    wall.start();
                    // What the ticks and the refresh started (prep notes, briefs) runs out.
                    runUntil([&] { return prepNotes.runningCount() == 0; });
                    if (hour >= 7 && hour < 20)
                        showNextCard();
                    if (i + 1 == ticksPerDay / 2)
                        browseDays();
                    aiWallMs += wall.nsecsElapsed() / 1e6;
                    forgetRequests();
                }
            }
            // Every day ends with a reading: the resident memory before the
            // freed memory goes back to the system, then after it, the private
            // part of it, and the heap in use.
            runUntil(idle);
            AppModel::waitForFileWrites();
            drainEvents();
            const double rssUntrimmed = residentKB();
            settle();
            std::printf("day %2d: rss %6.0f KB (%6.0f untrimmed), private %6.0f KB, heap %6.0f KB, held %6.0f KB, "
                        "sqlite %4.0f KB, prep notes %d in memory of %d\n",
                        day + 1, residentKB(), rssUntrimmed, anonymousKB(), heapKB(), liveKB(),
                        sqlite3_memory_used() / 1024.0, prepNotes.cachedCount(), prepNotes.storedCount());
            std::fflush(stdout);
            rssDaily.push_back(residentKB());
            anonDaily.push_back(anonymousKB());
            if (day == 0) {
                rssDay1 = residentKB();
                anonDay1 = anonymousKB();
                heapDay1 = heapKB();
                liveDay1 = liveKB();
                sqliteDay1 = sqlite3_memory_used() / 1024.0;
                mappings = mappedKB();
            }
            if (day % 7 == 6) {
                rssWeek.push_back(residentKB());
                anonWeek.push_back(anonymousKB());
                heapWeek.push_back(heapKB());
                liveWeek.push_back(liveKB());
                sqliteWeek.push_back(sqlite3_memory_used() / 1024.0);
                auto sizes = model.structureSizes();
                sizes.emplace_back(QStringLiteral("heldPrepNotes"), prepNotes.cachedCount());
                sizes.emplace_back(QStringLiteral("storedPrepNotes"), prepNotes.storedCount());
                sizes.emplace_back(QStringLiteral("aiChats"), qsizetype(chats->load()));
                sizesWeek.push_back(std::move(sizes));
                std::printf("week %d: rss %.0f KB, private %.0f KB, heap %.0f KB, held %.0f KB, sqlite %.0f KB\n",
                            int(rssWeek.size()), rssWeek.back(), anonWeek.back(), heapWeek.back(), liveWeek.back(),
                            sqliteWeek.back());
                printMappingChanges(mappings);
            }
        }

        if (options.exitAtEnd) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        state.counters["ticks"] = static_cast<double>(ticks);
        state.counters["refreshes"] = static_cast<double>(refreshes);
        state.counters["tick_us"] = tickMs * 1000.0 / ticks;
        state.counters["refresh_ms"] = refreshMs / refreshes;
        state.counters["refresh_wall_s"] = refreshWallMs / 1000.0;
        state.counters["ai_wall_s"] = aiWallMs / 1000.0;
        state.counters["meetings"] = static_cast<double>(model.meetings().size());
        state.counters["ai_chats"] = static_cast<double>(chats->load());
        state.counters["rss_day1_kb"] = rssDay1;
        state.counters["private_day1_kb"] = anonDay1;
        state.counters["heap_day1_kb"] = heapDay1;
        state.counters["held_day1_kb"] = liveDay1;
        state.counters["sqlite_day1_kb"] = sqliteDay1;
        if (weeks == 0) {
            settle();
            state.counters["rss_end_kb"] = residentKB();
            state.counters["heap_end_kb"] = heapKB();
        }
        for (int week = 0; week < weeks; ++week) {
            const std::string n = std::to_string(week + 1);
            state.counters["rss_week" + n + "_kb"] = rssWeek[week];
            state.counters["private_week" + n + "_kb"] = anonWeek[week];
            state.counters["heap_week" + n + "_kb"] = heapWeek[week];
            state.counters["held_week" + n + "_kb"] = liveWeek[week];
            // The part of the heap that SQLite holds (the search index's page cache).
            state.counters["sqlite_week" + n + "_kb"] = sqliteWeek[week];
        }
        if (weeks > 0) {
            // Week 1's growth counts from the end of its first day.
            state.counters["rss_growth_week1_kb"] = rssWeek[0] - rssDay1;
            state.counters["private_growth_week1_kb"] = anonWeek[0] - anonDay1;
            state.counters["heap_growth_week1_kb"] = heapWeek[0] - heapDay1;
            state.counters["held_growth_week1_kb"] = liveWeek[0] - liveDay1;
        }
        if (weeks > 1) {
            // The growth of every week after the first, their mean and the largest.
            double rssMax = 0, heapMax = 0;
            for (int week = 1; week < weeks; ++week) {
                const std::string n = std::to_string(week + 1);
                state.counters["rss_growth_week" + n + "_kb"] = rssWeek[week] - rssWeek[week - 1];
                state.counters["private_growth_week" + n + "_kb"] = anonWeek[week] - anonWeek[week - 1];
                state.counters["heap_growth_week" + n + "_kb"] = heapWeek[week] - heapWeek[week - 1];
                state.counters["held_growth_week" + n + "_kb"] = liveWeek[week] - liveWeek[week - 1];
                rssMax = std::max(rssMax, rssWeek[week] - rssWeek[week - 1]);
                heapMax = std::max(heapMax, heapWeek[week] - heapWeek[week - 1]);
            }
            state.counters["rss_growth_per_week_kb"] = (rssWeek[weeks - 1] - rssWeek[0]) / (weeks - 1);
            state.counters["rss_growth_max_week_kb"] = rssMax;
            state.counters["heap_growth_per_week_kb"] = (heapWeek[weeks - 1] - heapWeek[0]) / (weeks - 1);
            state.counters["heap_growth_max_week_kb"] = heapMax;
        }

        // The week-end readings and each week's growth (week 1's from the end of day 1).
        if (weeks > 0) {
            std::printf("%-6s %10s %8s %10s %8s %10s %8s %10s %8s\n", "week", "rss KB", "+KB", "private KB", "+KB",
                        "heap KB", "+KB", "held KB", "+KB");
            for (int week = 0; week < weeks; ++week) {
                const double rssBefore = week == 0 ? rssDay1 : rssWeek[week - 1];
                const double anonBefore = week == 0 ? anonDay1 : anonWeek[week - 1];
                const double heapBefore = week == 0 ? heapDay1 : heapWeek[week - 1];
                const double liveBefore = week == 0 ? liveDay1 : liveWeek[week - 1];
                std::printf("%-6d %10.0f %+8.0f %10.0f %+8.0f %10.0f %+8.0f %10.0f %+8.0f\n", week + 1, rssWeek[week],
                            rssWeek[week] - rssBefore, anonWeek[week], anonWeek[week] - anonBefore, heapWeek[week],
                            heapWeek[week] - heapBefore, liveWeek[week], liveWeek[week] - liveBefore);
            }
        }
        // One week-end reading against the next swings by a couple of hundred
        // KB with what the last day left in the allocator's holes; the line
        // that best fits every day's reading from day 8 on shows the trend.
        if (weeks >= 2) {
            const double rssSlope = 7 * fittedSlope(rssDaily, 7);
            const double anonSlope = 7 * fittedSlope(anonDaily, 7);
            state.counters["rss_fitted_growth_per_week_kb"] = rssSlope;
            state.counters["private_fitted_growth_per_week_kb"] = anonSlope;
            std::printf("fitted over days 8-%zu: rss %+.0f KB a week, private %+.0f KB a week\n", anonDaily.size(),
                        rssSlope, anonSlope);
        }

        // The sizes of the model's structures at the end of every week, one column a week.
        if (!sizesWeek.empty()) {
            std::printf("%-22s", "entries at week end");
            for (std::size_t week = 0; week < sizesWeek.size(); ++week)
                std::printf(" %7zu", week + 1);
            std::printf("\n");
            for (std::size_t row = 0; row < sizesWeek.front().size(); ++row) {
                std::printf("%-22s", qPrintable(sizesWeek.front()[row].first));
                for (const auto &sizes : sizesWeek)
                    std::printf(" %7lld", static_cast<long long>(sizes[row].second));
                std::printf("\n");
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator set up as the app's main sets it.
    FreedMemory::tuneAllocator();
    // --weeks=N, --days=N, --quiet-nights and --exit-at-end are ours; every other argument is Google Benchmark's.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--weeks=", 8) == 0)
            options.days = 7 * std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--days=", 7) == 0)
            options.days = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strcmp(argv[i], "--quiet-nights") == 0)
            options.quietNights = true;
        else if (std::strcmp(argv[i], "--exit-at-end") == 0)
            options.exitAtEnd = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::RegisterBenchmark("BM_AppWeek", BM_AppWeek)
        ->Arg(options.days)
        ->ArgName("days")
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
    return runIsolatedBenchmarks(argc, argv);
}
