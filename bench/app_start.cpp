// The application's start and its cost at rest, measured on the real process.
//
// Each run starts this program again as a child that launches the app as the
// executable does (crash reporting, language, model, tray item and popup,
// model start) with a restored schedule of a 30-meeting day and fakes for the
// outside services, on a private session bus where a panel's watcher waits.
//
// BM_StartToTrayItem: from the child's start until its tray item's
//   registration reaches the watcher (median of the repetitions; goal ≤ 300 ms),
//   and the child's CPU time until then (child_cpu_ms).
// BM_IdleCost: the popup is opened and closed once; after 60 s at rest the
//   child's CPU time is measured over QV_IDLE_SECONDS (default 600) and then
//   its private memory (RssAnon, goal ≤ 25 MB), its proportional set size (PSS,
//   goal ≤ 40 MB) and its CPU use (goal < 0.1 % of one core) are reported.
// Run it on a display (e.g. under tests/desktop/with-panel.sh --no-panel) to
// measure the real window system; without one the child draws offscreen.

#include "BenchMeetings.h"
#include "IsolatedBenchmarks.h"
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

    Launched()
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
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments({QStringLiteral("--child"), dir.path()});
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

QByteArray procFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double fieldKB(const QByteArray &text, const QByteArray &field)
{
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// User plus system CPU time of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    const QByteArray stat = procFile(pid, "stat");
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // Fields after the name: state is 0, utime 11, stime 12.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

void BM_StartToTrayItem(benchmark::State &state)
{
    double childCpuMs = 0;
    int runs = 0;
    for (auto _ : state) {
        Launched app;
        QElapsedTimer timer;
        timer.start();
        if (!app.startAndWaitForItem()) {
            state.SkipWithError("the tray item never registered");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // The child's own CPU time until then: the start's cost without the machine's load.
        childCpuMs += cpuSeconds(app.process.processId()) * 1000.0;
        ++runs;
    }
    state.counters["child_cpu_ms"] = runs ? childCpuMs / runs : 0;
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
        if (!app.startAndWaitForItem()) {
            state.SkipWithError("the tray item never registered");
            return;
        }
        const qint64 pid = app.process.processId();
        rest(std::chrono::seconds(2));
        app.watcher->callItem(QStringLiteral("Activate"), {400, 10});
        rest(std::chrono::seconds(1));
        app.watcher->callItem(QStringLiteral("Activate"), {400, 10});
        rest(std::chrono::seconds(60));
        const double cpuBefore = cpuSeconds(pid);
        rest(std::chrono::seconds(idleSeconds));
        const double cpu = cpuSeconds(pid) - cpuBefore;
        state.counters["rss_anon_mb"] = fieldKB(procFile(pid, "status"), "RssAnon:") / 1024.0;
        state.counters["pss_mb"] = fieldKB(procFile(pid, "smaps_rollup"), "Pss:") / 1024.0;
        state.counters["cpu_percent"] = 100.0 * cpu / idleSeconds;
        state.counters["idle_s"] = idleSeconds;
    }
}

} // namespace

BENCHMARK(BM_StartToTrayItem)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(15)
    ->ReportAggregatesOnly(true);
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
