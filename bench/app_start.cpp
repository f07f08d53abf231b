// The application's start and its cost at rest, measured on the real process.
//
// Each run starts the app's own program (the end-to-end build of the shipped
// executable: the same entry and libraries, with the outside services'
// addresses pointed at a closed loopback port and its secrets kept in memory)
// signed out, on a private session bus where a panel's watcher waits.
//
// Beside it, in the same run, a bare tray app (bench/bare_tray: an
// application object and one tray item with one icon, nothing else) is
// measured the same way, and the app's figures are reported as ratios of its.
//
// BM_StartToTrayItem: from the program's start until its tray item's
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
// measure the real window system; without one both draw offscreen. Signed in
// with a day of meetings, the app is measured by bench/real-app-idle.sh.

#include "IsolatedBenchmarks.h"
#include "ProcessCost.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeStatusNotifierWatcher.h"
#include "testkit/PrivateBus.h"
#include "testkit/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <optional>

using namespace QuorvantaTest;

namespace {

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        process.setProcessEnvironment(env);
        if (bare) {
            process.setProgram(QStringLiteral(QV_BARE_TRAY_APP));
        } else {
            // Nothing leaves the machine: every service answers from a closed
            // port, and the keyring is an empty one in memory.
            const QString nowhere = QStringLiteral("http://127.0.0.1:9");
            for (const char *variable : {"QV_E2E_GOOGLE_ACCOUNTS_URL", "QV_E2E_GOOGLE_API_URL", "QV_E2E_SLACK_API_URL",
                                         "QV_E2E_GEOCODING_URL", "QV_E2E_AI_URL", "QV_E2E_SLACK_RELAY_URL"})
                env.insert(QString::fromLatin1(variable), nowhere);
            const QString keyring = dir.filePath(QStringLiteral("keyring.json"));
            QFile items(keyring);
            if (items.open(QIODevice::WriteOnly))
                items.write("{}");
            env.insert(QStringLiteral("QV_E2E_KEYRING"), keyring);
            process.setProcessEnvironment(env);
            process.setProgram(QStringLiteral(QV_E2E_APP));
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
    return runIsolatedBenchmarks(argc, argv);
}
