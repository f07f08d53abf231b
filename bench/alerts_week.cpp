// A simulated week of the alert coordinator: a fake clock, 20 meetings a day
// (every 30 minutes from 09:00 UTC, every third with a join link, one a day
// moved after its alert, one declined), 5-second ticks for seven days
// (120,960 checks) with fake panels, notifier, sound and desktop. Open panels
// are dismissed 10 minutes after their start, as the panels close themselves;
// one alert a day is snoozed; the screen is locked over lunch and
// do-not-disturb is on late in the afternoon. Run for 7 and for 35 days.
//
// Reports the CPU time of one check (mean, and worst after the first, which
// opens the log) and the size of the coordinator's tables at the end of each
// day (their largest over the run).
//
// Goals: a check under 20 µs; the tables bounded (500 rung keys, 200 nudged).

#include "IsolatedBenchmarks.h"
#include "Alerts/AlertCoordinator.h"
#include "Support/AppSettings.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeAlertPanels.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeQuietProbes.h"
#include "testkit/FakeSoundPlayer.h"
#include "testkit/TestEnvironment.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

double threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

std::vector<Meeting> dayOfMeetings(const QDate &day, int dayIndex)
{
    std::vector<Meeting> out;
    for (int i = 0; i < 20; ++i) {
        Meeting m;
        m.id = QStringLiteral("d%1-m%2").arg(dayIndex).arg(i);
        m.eventID = m.id;
        m.calendarID = QStringLiteral("primary");
        m.title = QStringLiteral("Meeting %1").arg(i);
        m.start = QDateTime(day, QTime(9, 0), Qt::UTC).addSecs(i * 1800);
        m.end = m.start.addSecs(1500);
        if (i % 3 == 0)
            m.joinURL = QUrl(QStringLiteral("https://meet.example.test/%1").arg(m.id));
        if (i == 7)
            m.selfResponse = QStringLiteral("declined");
        out.push_back(m);
    }
    return out;
}

void BM_AlertsWeek(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("settings.conf"));
        AppSettings::registerDefaults(defaults);
        const QDate firstDay(2026, 3, 2);
        auto clock = std::make_shared<FakeClock>(QDateTime(firstDay, QTime(0, 0), Qt::UTC));
        FakeQuietProbes probes;
        auto panels = std::make_shared<FakeAlertPanels>();
        auto notifier = std::make_shared<FakeMeetingNotifier>();
        AlertCoordinator::Dependencies deps;
        deps.clock = clock;
        deps.defaults = &defaults;
        deps.quiet = std::make_shared<SystemQuietState>(
            SystemQuietState::Probes{probes.display, probes.screenLock, probes.doNotDisturb}, defaults);
        deps.panels = panels;
        deps.notifier = notifier;
        deps.sound = std::make_shared<FakeSoundPlayer>(clock);
        auto alerts = std::make_shared<AlertCoordinator>(std::move(deps));

        double totalNs = 0;
        double worstNs = 0;
        std::vector<double> firingNs; // checks that raised or notified something
        std::vector<double> quietNs; // checks that found nothing to do
        qint64 checks = 0;
        size_t maxFired = 0, maxNudged = 0, maxQuiet = 0, maxSnoozed = 0, maxOpen = 0;
        const int days = static_cast<int>(state.range(0));
        defaults.set(AppSettings::Key::alertSilenceDuringFocus, true);
        for (int day = 0; day < days; ++day) {
            const QDate date = firstDay.addDays(day);
            std::vector<Meeting> meetings = dayOfMeetings(date, day);
            bool snoozedToday = false;
            bool movedToday = false;
            const QDateTime end = QDateTime(date.addDays(1), QTime(0, 0), Qt::UTC);
            while (clock->now() < end) {
                const QDateTime now = clock->now();
                probes.screenLock->locked = now.time() >= QTime(12, 0) && now.time() < QTime(12, 45);
                probes.doNotDisturb->on = now.time() >= QTime(16, 0) && now.time() < QTime(16, 45);

                const int shownBefore = panels->shows;
                const size_t postedBefore = notifier->posted.size();
                const double before = threadCpuNs();
                alerts->check(meetings, now);
                const double spent = threadCpuNs() - before;
                (panels->shows != shownBefore || notifier->posted.size() != postedBefore ? firingNs : quietNs)
                    .push_back(spent);
                totalNs += spent;
                if (checks > 0)
                    worstNs = std::max(worstNs, spent);
                ++checks;

                // The user's and the panels' part.
                for (const auto &panel : std::vector<FakeAlertPanels::Panel>(panels->open)) {
                    if (!snoozedToday && panel.onSnooze) {
                        snoozedToday = true;
                        panel.onSnooze();
                    } else if (now > panel.meeting.start.addSecs(600)) {
                        panel.onDismiss();
                    }
                }
                if (!movedToday && now.time() >= QTime(14, 0)) {
                    movedToday = true;
                    meetings[12].start = meetings[12].start.addSecs(900);
                    meetings[12].end = meetings[12].end.addSecs(900);
                }
                notifier->posted.clear();
                clock->advance(5s);
            }
            maxFired = std::max(maxFired, size_t(alerts->fired().size()));
            maxNudged = std::max(maxNudged, size_t(alerts->startNudged().size()));
            maxQuiet = std::max(maxQuiet, size_t(alerts->quietNotified().size()));
            maxSnoozed = std::max(maxSnoozed, alerts->snoozed().size());
            maxOpen = std::max(maxOpen, panels->open.size());
        }
        const auto percentile = [](std::vector<double> values, double p) {
            if (values.empty())
                return 0.0;
            const auto at = values.begin() + static_cast<long>(p * double(values.size() - 1));
            std::nth_element(values.begin(), at, values.end());
            return *at / 1000.0;
        };
        state.counters["checks"] = double(checks);
        state.counters["idle_p50_us"] = percentile(quietNs, 0.5);
        state.counters["idle_p99_us"] = percentile(quietNs, 0.99);
        state.counters["firing_p50_us"] = percentile(firingNs, 0.5);
        state.counters["check_us"] = totalNs / 1000.0 / double(checks);
        state.counters["check_worst_us"] = worstNs / 1000.0;
        state.counters["fired_max"] = double(maxFired);
        state.counters["fired_end"] = double(alerts->fired().size());
        state.counters["nudged_max"] = double(maxNudged);
        state.counters["quiet_max"] = double(maxQuiet);
        state.counters["snoozed_max"] = double(maxSnoozed);
        state.counters["panels_max"] = double(maxOpen);
        state.counters["panels_shown"] = double(panels->shows);
    }
}

} // namespace

BENCHMARK(BM_AlertsWeek)->Arg(7)->Arg(35)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    return runIsolatedBenchmarks(argc, argv);
}
