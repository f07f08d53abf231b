// The application's start and its cost at rest, measured on the real process.
//
// Each run starts this program again as a child that launches the app as the
// executable does (crash reporting, language, model, tray item and popup,
// model start) with a restored schedule of a 30-meeting day and fakes for the
// outside services, on a private session bus where a panel's watcher waits.
//
// Beside it, in the same run, a bare tray app (bench/bare_tray: an
// application object and one tray item with one icon, nothing else) is
// measured the same way, and the app's figures are reported as ratios of its.
//
// BM_StartToTrayItem: from the child's start until its tray item's
//   registration reaches the watcher (goal ≤ 300 ms), alternating with the
//   bare app's starts: the medians (app_ms, bare_ms), their ratio (goal ≤ 1.2)
//   and each one's CPU time until then (child_cpu_ms, bare_cpu_ms).
// BM_IdleCost: the app and the bare app run side by side; the app's popup is
//   opened and closed once; after 60 s at rest both are measured over
//   QV_IDLE_SECONDS (default 600): CPU use summed over the threads (goal ≤ 2×
//   the bare app's, < 0.1 % of one core), wakes of the main thread per second
//   (goal ≤ 1), threads, private memory (RssAnon, goal ≤ 2× the bare app's and
//   ≤ 25 MB) and proportional set size (PSS, goal ≤ 40 MB).
// Run it on a display (e.g. under tests/desktop/with-panel.sh --no-panel) to
// measure the real window system; without one the child draws offscreen.

#include "BenchMeetings.h"
#include "IsolatedBenchmarks.h"
#include "ProcessCost.h"
#include "App/AppModel.h"
#include "App/UI/AppDelegate.h"
#include "Models/ScheduleSnapshot.h"
#include "Models/ScheduleStore.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Search/SearchIndex.h"
#include "Support/AppSettings.h"
#include "Support/DayKey.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeAppNeighbours.h"
#include "testkit/FakeNeighbourSet.h"
#include "testkit/FakeStatusNotifierWatcher.h"
#include "testkit/MemorySecretStore.h"
#include "testkit/PrivateBus.h"
#include "testkit/TempDir.h"
#include "testkit/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <optional>
#include <thread>
#include <unistd.h>

using namespace QuorvantaTest;
using BenchMeetings::fetchSame;
using BenchMeetings::thirtyMeetings;

namespace {

const QString me = QStringLiteral("me@quorvanta.test");

// --- The child: the app as the executable launches it ---

int child(int argc, char **argv, const QString &dir)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    UserDefaults defaults(dir + QStringLiteral("/settings.conf"));
    AppSettings::registerDefaults(defaults);
    auto clock = Async::Clock::system();
    const std::vector<Meeting> meetings = thirtyMeetings();
    PeopleDirectory directory(
        dir + QStringLiteral("/people.json"), []() -> QCoro::Task<bool> { co_return false; },
        [](Async::CancelToken) -> QCoro::Task<PeopleDirectory::Snapshot> { co_return PeopleDirectory::Snapshot{}; },
        [] { return std::optional<QString>(me); }, clock);
    PrepNoteService prepNotes(dir + QStringLiteral("/prepnotes.json"), {}, [] { return std::optional<QString>(me); }, clock,
                              QTimeZone::systemTimeZone());

    AppModel::Dependencies d;
    d.clock = clock;
    d.defaults = &defaults;
    d.keychain = Keychain(std::make_shared<MemorySecretStore>());
    d.supportDirectory = dir;
    auto account = std::make_shared<FakeGoogleAccount>();
    account->signedIn = true;
    account->address = me;
    d.google = account;
    d.calendar = [meetings](QDateTime, QDateTime, bool, Async::CancelToken) { return fetchSame(meetings); };
    d.directory = &directory;
    d.searchIndex = std::make_shared<SearchIndex>(dir + QStringLiteral("/search.sqlite"), clock);
    d.prepNotes = &prepNotes;
    useFakeNeighbours(d);
    AppModel model(std::move(d));

    AppDelegate::Dependencies launch = AppDelegate::standard();
    launch.model = [&model]() -> AppModel & { return model; };
    AppDelegate delegate(std::move(launch));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}

// --- The parent: the bench ---

struct Launched {
    TempDir dir;
    PrivateBus bus;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    QProcess process;

    // bare: the bare tray app instead of the app.
    explicit Launched(bool bare = false)
    {
        watcher = std::make_unique<FakeStatusNotifierWatcher>(bus.connect(QStringLiteral("panel")));
        watcher->start();
        const QString today = DayKey::of(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
        ScheduleStore::save(ScheduleSnapshot{ScheduleSnapshot::accountReference(me), today, thirtyMeetings()},
                            dir.filePath(QStringLiteral("schedule.json")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        process.setProcessEnvironment(env);
        if (bare) {
            process.setProgram(QStringLiteral(QV_BARE_TRAY_APP));
        } else {
            process.setProgram(QCoreApplication::applicationFilePath());
            process.setArguments({QStringLiteral("--child"), dir.path()});
        }
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    ~Launched()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }

    bool startAndWaitForItem()
    {
        process.start();
        return spinUntil([this] { return !watcher->registrations.isEmpty(); }, std::chrono::seconds(20));
    }
};

// The start of one program until its item is registered: wall time and CPU time, in ms.
struct Start {
    double ms = 0;
    double cpuMs = 0;
};

std::optional<Start> measureStart(bool bare)
{
    Launched app(bare);
    QElapsedTimer timer;
    timer.start();
    if (!app.startAndWaitForItem())
        return std::nullopt;
    const double ms = timer.nsecsElapsed() / 1e6;
    return Start{ms, ProcessCost::cpuNanoseconds(app.process.processId()) / 1e6};
}

void BM_StartToTrayItem(benchmark::State &state)
{
    std::vector<double> appMs, bareMs, appCpu, bareCpu;
    bool bareFirst = false;
    for (auto _ : state) {
        // Alternating which starts first, so a machine's load falls on both alike.
        std::optional<Start> app, bare;
        if (bareFirst)
            bare = measureStart(true);
        app = measureStart(false);
        if (!bareFirst)
            bare = measureStart(true);
        bareFirst = !bareFirst;
        if (!app || !bare) {
            state.SkipWithError("the tray item never registered");
            return;
        }
        state.SetIterationTime(app->ms / 1000.0);
        appMs.push_back(app->ms);
        bareMs.push_back(bare->ms);
        appCpu.push_back(app->cpuMs);
        bareCpu.push_back(bare->cpuMs);
    }
    const double app = ProcessCost::median(appMs);
    const double bare = ProcessCost::median(bareMs);
    state.counters["app_ms"] = app;
    state.counters["bare_ms"] = bare;
    state.counters["ratio"] = bare > 0 ? app / bare : 0;
    state.counters["child_cpu_ms"] = ProcessCost::median(appCpu);
    state.counters["bare_cpu_ms"] = ProcessCost::median(bareCpu);
}

void rest(std::chrono::seconds seconds)
{
    spinUntil([] { return false; }, seconds);
}

void BM_IdleCost(benchmark::State &state)
{
    const int idleSeconds = qEnvironmentVariableIntValue("QV_IDLE_SECONDS") > 0 ? qEnvironmentVariableIntValue("QV_IDLE_SECONDS") : 600;
    for (auto _ : state) {
        Launched app;
        Launched bare(true);
        if (!app.startAndWaitForItem() || !bare.startAndWaitForItem()) {
            state.SkipWithError("the tray item never registered");
            return;
        }
        const qint64 pid = app.process.processId();
        const qint64 barePid = bare.process.processId();
        rest(std::chrono::seconds(2));
        app.watcher->callItem(QStringLiteral("Activate"), {400, 10});
        rest(std::chrono::seconds(1));
        app.watcher->callItem(QStringLiteral("Activate"), {400, 10});
        rest(std::chrono::seconds(60));
        ProcessCost::reportRest(state, pid, barePid, idleSeconds, [idleSeconds] { rest(std::chrono::seconds(idleSeconds)); });
    }
}

} // namespace

BENCHMARK(BM_StartToTrayItem)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_IdleCost)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        Log::markTestProgram();
        QTemporaryDir home;
        useIsolatedFolders(home.path());
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    return runIsolatedBenchmarks(argc, argv);
}
