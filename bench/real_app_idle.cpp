// The shipped application's cost, measured on the real executable (the
// end-to-end test build of it) on a desktop with a panel, against the test
// kit's fake servers. Run it through bench/real-app-idle.sh, which provides
// the desktop (Xvfb, a session bus, mate-panel, a notification server, an
// unlocked keyring).
//
// BM_RealStartToTrayItem: from the process start until the panel's watcher
//   lists its tray item (goal ≤ 300 ms), signed out, several starts.
// BM_RealIdleCost: signed in with a 20-meeting day, the popup shown once and
//   closed, then QV_IDLE_SECONDS at rest (default 600; 30 for a quick try):
//   the CPU use over that time (goal < 0.1 % of one core), then the private
//   memory RssAnon (goal ≤ 25 MB) and PSS (goal ≤ 40 MB) from /proc.
// BM_RealPopupOpenClose: QV_POPUP_CYCLES (default 1000) opens and closes of
//   the popup through the tray item; the growth of RssAnon (goal < 2 MB).

#include "E2EWorld.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <unistd.h>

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

// The process's user + system CPU time in seconds.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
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
    for (auto _ : state) {
        auto world = makeWorld();
        world->start();
        const bool registered = E2EWorld::waitFor([&] { return world->itemRegistered(); }, 20s);
        const qint64 ms = QDateTime::currentMSecsSinceEpoch() - world->startedAtMs();
        world->terminate();
        if (!registered) {
            state.SkipWithError("the tray item did not register");
            return;
        }
        state.SetIterationTime(double(ms) / 1000.0);
    }
}
BENCHMARK(BM_RealStartToTrayItem)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RealIdleCost(benchmark::State &state)
{
    const int seconds = envInt("QV_IDLE_SECONDS", 600);
    for (auto _ : state) {
        auto world = makeWorld();
        if (!signedInAndShownOnce(*world)) {
            state.SkipWithError(qPrintable(QStringLiteral("the app did not settle:\n") + world->logTail()));
            return;
        }
        // The day's preparation settles first.
        E2EWorld::waitFor([] { return false; }, 20s);
        const qint64 pid = world->pid();
        const double cpuBefore = cpuSeconds(pid);
        E2EWorld::waitFor([] { return false; }, std::chrono::seconds(seconds));
        const double cpu = cpuSeconds(pid) - cpuBefore;
        state.counters["idle_seconds"] = seconds;
        state.counters["cpu_percent"] = 100.0 * cpu / seconds;
        state.counters["rss_anon_MB"] = procKB(pid, "status", "RssAnon") / 1024.0;
        state.counters["rss_MB"] = procKB(pid, "status", "VmRSS") / 1024.0;
        state.counters["pss_MB"] = procKB(pid, "smaps_rollup", "Pss") / 1024.0;
        world->terminate();
    }
}
BENCHMARK(BM_RealIdleCost)->Iterations(1)->Unit(benchmark::kSecond);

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
