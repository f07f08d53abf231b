// Opening the popup on a busy day: from the popup's show() until its root
// view has painted once, with a 30-meeting day and every prep note loaded
// (goal < 50 ms).
//
// BM_PopoverReopen: the popup's root view is made once and kept for the
//   process, as the tray does; each iteration opens and closes it again.
// BM_PopoverFirstOpen: the first opening, which also builds the root view.
// Without a display the popup draws offscreen.
#include "BenchMeetings.h"
#include "IsolatedBenchmarks.h"
#include "App/AppModel.h"
#include "AppUI/PopupHost.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Search/SearchIndex.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"
#include "Views/Popover/MenuContentView.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeAppNeighbours.h"
#include "testkit/FakeNeighbourSet.h"
#include "testkit/MemorySecretStore.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace QuorvantaTest;
using BenchMeetings::fetchSame;
using BenchMeetings::thirtyMeetings;

namespace {

const QString me = QStringLiteral("me@quorvanta.test");

QCoro::Task<PrepNote> readyNote(Meeting meeting)
{
    PrepNote note;
    note.meetingID = meeting.id;
    note.version = PrepNoteService::noteVersion(meeting);
    note.text = QStringLiteral("Goal: agree the plan.\nOpen points: budget, hiring, the launch date and who owns "
                               "onboarding.\nAsk Person %1 about the contract.")
                    .arg(meeting.eventID);
    note.generatedAt = QDateTime::currentDateTimeUtc();
    co_return note;
}

// A signed-in model of a temporary folder whose day holds the 30 meetings, each with a ready prep note.
struct BusyDay {
    TempDir dir;
    std::shared_ptr<Async::Clock> clock = Async::Clock::system();
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.conf"))};
    std::vector<Meeting> meetings = thirtyMeetings();
    PeopleDirectory directory{
        dir.filePath(QStringLiteral("people.json")), []() -> QCoro::Task<bool> { co_return false; },
        [](Async::CancelToken) -> QCoro::Task<PeopleDirectory::Snapshot> { co_return PeopleDirectory::Snapshot{}; },
        [] { return std::optional<QString>(me); }, clock};
    PrepNoteService prepNotes{dir.filePath(QStringLiteral("prepnotes.json")),
                              [](Meeting meeting, std::optional<QString>, Async::Context) { return readyNote(meeting); },
                              [] { return std::optional<QString>(me); }, clock, QTimeZone::systemTimeZone()};
    std::unique_ptr<AppModel> model;

    BusyDay()
    {
        AppSettings::registerDefaults(defaults);
        AppModel::Dependencies d;
        d.clock = clock;
        d.defaults = &defaults;
        d.keychain = Keychain(std::make_shared<MemorySecretStore>());
        d.supportDirectory = dir.path();
        auto account = std::make_shared<FakeGoogleAccount>();
        account->signedIn = true;
        account->address = me;
        d.google = account;
        const std::vector<Meeting> day = meetings;
        d.calendar = [day](QDateTime, QDateTime, bool, Async::CancelToken) { return fetchSame(day); };
        d.directory = &directory;
        d.searchIndex = std::make_shared<SearchIndex>(dir.filePath(QStringLiteral("search.sqlite")), clock);
        d.prepNotes = &prepNotes;
        useFakeNeighbours(d);
        model = std::make_unique<AppModel>(std::move(d));
        model->publishGoogleAccount(true, me, {});
        await(model->refresh());
        for (const Meeting &m : model->meetings())
            model->generatePrep(m, false, false, false);
        spinUntil([this] {
            int ready = 0;
            for (const PrepState &state : model->prep())
                ready += state.isReady() ? 1 : 0;
            return ready >= 30;
        }, std::chrono::seconds(10));
    }
};

// Counts the root view's paints.
class PaintWatch final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Opens the popup and waits for the root's first paint; the time it took in milliseconds.
double openUntilPainted(PopupHost &host, PaintWatch &watch)
{
    watch.paints = 0;
    QElapsedTimer timer;
    timer.start();
    host.open(std::nullopt);
    while (watch.paints == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return timer.nsecsElapsed() / 1e6;
}

void closeAndSettle(PopupHost &host)
{
    host.close();
    QCoreApplication::processEvents();
}

void BM_PopoverReopen(benchmark::State &state)
{
    BusyDay day;
    int ready = 0;
    for (const PrepState &prep : day.model->prep())
        ready += prep.isReady() ? 1 : 0;
    auto *root = new MenuContentView(*day.model);
    PopupHost host(root, PopupHost::Mode::popup);
    PaintWatch watch;
    root->installEventFilter(&watch);
    // The first opening builds what is built lazily; the tray keeps the view after it.
    openUntilPainted(host, watch);
    closeAndSettle(host);
    for (auto _ : state) {
        const double ms = openUntilPainted(host, watch);
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        closeAndSettle(host);
        state.ResumeTiming();
    }
    state.counters["meetings"] = double(day.model->meetings().size());
    state.counters["prep_ready"] = ready;
}
BENCHMARK(BM_PopoverReopen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_PopoverFirstOpen(benchmark::State &state)
{
    BusyDay day;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *root = new MenuContentView(*day.model);
        auto host = std::make_unique<PopupHost>(root, PopupHost::Mode::popup);
        PaintWatch watch;
        root->installEventFilter(&watch);
        const double opening = openUntilPainted(*host, watch);
        const double ms = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000.0);
        state.counters["show_to_paint_ms"] = opening;
        closeAndSettle(*host);
    }
}
BENCHMARK(BM_PopoverFirstOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    Log::markTestProgram();
    QTemporaryDir home;
    QuorvantaTest::useIsolatedFolders(home.path());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
