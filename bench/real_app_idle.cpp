// The shipped application's cost, measured on the real executable (the
// end-to-end test build of it) on a desktop with a panel, against the test
// kit's fake servers. Run it through bench/real-app-idle.sh, which provides
// the desktop (Xvfb, a session bus, mate-panel, a notification server, an
// unlocked keyring).
//
// Beside it, in the same run, a bare tray app (bench/bare_tray: an
// application object and one tray item with one icon, nothing else) is
// measured the same way on the same panel, and the app's figures are
// reported as ratios of its.
//
// BM_RealStartToTrayItem: from the process start until the panel's watcher
//   lists its tray item (goal ≤ 300 ms), signed out, several starts
//   alternating with the bare app's: the medians and their ratio (goal ≤ 1.2).
// BM_RealIdleCost/0 signed out, /1 signed in with a 20-meeting day: the popup
//   shown once and closed, the bare app started beside it, then
//   QV_IDLE_SECONDS at rest (default 600; 30 for a quick try): the CPU use
//   summed over the threads (goal ≤ 2× the bare app's, < 0.1 % of one core),
//   the main thread's wakes per second (goal ≤ 1), the threads, then the
//   private memory RssAnon (goal ≤ 2× the bare app's, ≤ 25 MB) and PSS (goal
//   ≤ 40 MB) from /proc.
// BM_RealPopupOpenClose: QV_POPUP_CYCLES (default 1000) opens and closes of
//   the popup through the tray item; the growth of RssAnon (goal < 2 MB).

#include "E2EWorld.h"
#include "ProcessCost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

// A field of /proc/<pid>/status or smaps_rollup in kB.
double procKB(qint64 pid, const char *file, const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble();
    return -1;
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// A full working day of 20 meetings around now, the first one soon.
QJsonArray twentyMeetings()
{
    QJsonArray events;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 20; ++i)
        events.append(E2EWorld::event(QStringLiteral("m%1").arg(i), QStringLiteral("Meeting %1").arg(i + 1),
                                      now.addSecs(-3 * 3600 + i * 25 * 60 + 20 * 60), 20,
                                      QStringLiteral("https://meet.google.com/aaa-bbbb-c%1").arg(i, 2, 10, QLatin1Char('0'))));
    return events;
}

std::unique_ptr<E2EWorld> makeWorld()
{
    auto world = std::make_unique<E2EWorld>(QStringLiteral(QV_E2E_APP), QStringLiteral(QV_E2E_BROWSER));
    world->setEvents(twentyMeetings());
    return world;
}

bool popupShown(const E2EWorld &world) { return world.probe(QStringLiteral("popupShown")).toBool(); }

// Polls often, so that the start's time is read to a few milliseconds.
bool registeredWithin(qint64 pid, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (!E2EWorld::itemRegisteredFor(pid)) {
        if (timer.elapsed() >= deadline.count())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// The bare tray app on the same desktop.
struct BareApp {
    QProcess process;
    BareApp()
    {
        process.setProgram(QStringLiteral(QV_BARE_TRAY_APP));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~BareApp()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
    // Milliseconds from its start until the watcher lists its item; negative when it never does.
    double start()
    {
        QElapsedTimer timer;
        timer.start();
        process.start();
        if (!process.waitForStarted(10000) || !registeredWithin(process.processId(), 20s))
            return -1;
        return timer.nsecsElapsed() / 1e6;
    }
    qint64 pid() const { return process.processId(); }
};

// Starts the app, signs it in, waits for the day, shows the popup once.
bool signedInAndShownOnce(E2EWorld &world)
{
    world.start();
    if (!E2EWorld::waitFor([&] { return world.itemRegistered(); }, 20s))
        return false;
    world.probe(QStringLiteral("signInWithGoogle"));
    if (!E2EWorld::waitFor([&] { return world.probeJSON(QStringLiteral("state")).value(QStringLiteral("meetings")).toArray().size() >= 10; }, 60s))
        return false;
    world.activateItem();
    if (!E2EWorld::waitFor([&] { return popupShown(world); }, 10s))
        return false;
    world.activateItem();
    return E2EWorld::waitFor([&] { return !popupShown(world); }, 10s);
}

void BM_RealStartToTrayItem(benchmark::State &state)
{
    std::vector<double> appMs, bareMs;
    bool bareFirst = false;
    for (auto _ : state) {
        // Alternating which starts first, so a machine's load falls on both alike.
        double bare = 0;
        if (bareFirst)
            bare = BareApp().start();
        auto world = makeWorld();
        world->start();
        const bool shown = registeredWithin(world->pid(), 20s);
        const double ms = double(QDateTime::currentMSecsSinceEpoch() - world->startedAtMs());
        world->terminate();
        if (!bareFirst)
            bare = BareApp().start();
        bareFirst = !bareFirst;
        if (!shown || bare < 0) {
            state.SkipWithError("the tray item did not register");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        appMs.push_back(ms);
        bareMs.push_back(bare);
    }
    const double app = ProcessCost::median(appMs);
    const double bare = ProcessCost::median(bareMs);
    state.counters["app_ms"] = app;
    state.counters["bare_ms"] = bare;
    state.counters["ratio"] = bare > 0 ? app / bare : 0;
}
BENCHMARK(BM_RealStartToTrayItem)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// Starts the app signed out, shows the popup once and closes it.
bool signedOutAndShownOnce(E2EWorld &world)
{
    world.start();
    if (!E2EWorld::waitFor([&] { return world.itemRegistered(); }, 20s))
        return false;
    world.activateItem();
    if (!E2EWorld::waitFor([&] { return popupShown(world); }, 10s))
        return false;
    world.activateItem();
    return E2EWorld::waitFor([&] { return !popupShown(world); }, 10s);
}

void BM_RealIdleCost(benchmark::State &state)
{
    const bool signedIn = state.range(0) != 0;
    const int seconds = envInt("QV_IDLE_SECONDS", 600);
    for (auto _ : state) {
        auto world = makeWorld();
        if (!(signedIn ? signedInAndShownOnce(*world) : signedOutAndShownOnce(*world))) {
            state.SkipWithError(qPrintable(QStringLiteral("the app did not settle:\n") + world->logTail()));
            return;
        }
        BareApp bare;
        if (bare.start() < 0) {
            state.SkipWithError("the bare tray app did not register");
            return;
        }
        // The day's preparation settles first.
        E2EWorld::waitFor([] { return false; }, 20s);
        const qint64 pid = world->pid();
        ProcessCost::reportRest(state, pid, bare.pid(), seconds,
                                [seconds] { E2EWorld::waitFor([] { return false; }, std::chrono::seconds(seconds)); });
        state.counters["rss_MB"] = procKB(pid, "status", "VmRSS") / 1024.0;
        world->terminate();
    }
}
BENCHMARK(BM_RealIdleCost)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RealPopupOpenClose(benchmark::State &state)
{
    const int cycles = envInt("QV_POPUP_CYCLES", 1000);
    for (auto _ : state) {
        auto world = makeWorld();
        if (!signedInAndShownOnce(*world)) {
            state.SkipWithError("the app did not settle");
            return;
        }
        const qint64 pid = world->pid();
        // A few rounds first, so caches filled by the first opens do not count as growth.
        for (int i = 0; i < 10; ++i) {
            world->activateItem();
            E2EWorld::waitFor([&] { return popupShown(*world); }, 5s);
            world->activateItem();
            E2EWorld::waitFor([&] { return !popupShown(*world); }, 5s);
        }
        const double before = procKB(pid, "status", "RssAnon");
        int failed = 0;
        for (int i = 0; i < cycles; ++i) {
            world->activateItem();
            failed += !E2EWorld::waitFor([&] { return popupShown(*world); }, 5s);
            world->activateItem();
            failed += !E2EWorld::waitFor([&] { return !popupShown(*world); }, 5s);
        }
        const double after = procKB(pid, "status", "RssAnon");
        state.counters["cycles"] = cycles;
        state.counters["missed"] = failed;
        state.counters["rss_anon_before_MB"] = before / 1024.0;
        state.counters["rss_anon_growth_MB"] = (after - before) / 1024.0;
        world->terminate();
    }
}
BENCHMARK(BM_RealPopupOpenClose)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
