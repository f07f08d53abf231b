// The popup's agenda over a 60-meeting day (every row shown, "Earlier" open),
// in a 360 x 600 scroll area as the popup hosts it:
//  - scrolling: one frame is a scroll step and a synchronous paint of the
//    viewport; the target is a frame within 16.7 ms (60 frames per second).
//  - a tick of the model's clock (one minute): the agenda redraws from the
//    model; the target is that rows are kept, so the counters report how many
//    rows were built and how many row layouts were asked for per tick (only
//    the few meetings whose phase changed should be laid out again).
#include "WidgetBenchMain.h"

#include "App/AppModel.h"
#include "Presentation/PopoverViewState.h"
#include "Services/AI/PrepNoteService.h"
#include "Services/Search/SearchIndex.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"
#include "Views/Meeting/AgendaRow.h"
#include "Views/Meeting/FreeTimeRow.h"
#include "Views/Popover/PopoverAgenda.h"

#include "testkit/AppModelViewPeer.h"
#include "testkit/FakeNeighbourSet.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class NoBrowser final : public BrowserOpener {
public:
    bool open(const QUrl &) override { return false; }
};

const QDateTime noon(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc());

std::vector<Meeting> sixtyMeetings()
{
    std::vector<Meeting> day;
    for (int i = 0; i < 60; ++i) {
        Meeting m;
        m.id = QStringLiteral("primary|m%1").arg(i);
        m.title = QStringLiteral("Meeting %1 about the quarterly roadmap").arg(i);
        m.start = QDateTime(QDate(2026, 3, 2), QTime(6, 0), QTimeZone::utc()).addSecs(i * 12 * 60);
        m.end = m.start.addSecs(10 * 60);
        for (int k = 0; k < 1 + i % 4; ++k) {
            Attendee a;
            a.email = QStringLiteral("person%1@example.com").arg(k);
            a.name = QStringLiteral("Person %1").arg(k);
            m.attendees.push_back(a);
        }
        if (i % 3 != 2)
            m.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-%1").arg(i));
        day.push_back(m);
    }
    return day;
}

// The agenda on a model at rest that holds the day, shown in a scroll area.
struct Popup {
    QuorvantaTest::TempDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.conf"))};
    std::shared_ptr<SearchIndex> index = std::make_shared<SearchIndex>(dir.filePath(QStringLiteral("search.sqlite")));
    PrepNoteService notes{dir.filePath(QStringLiteral("prepnotes.json"))};
    std::unique_ptr<AppModel> model;
    PopoverViewState state;
    std::unique_ptr<QScrollArea> area;
    PopoverAgenda *agenda = nullptr;

    Popup()
    {
        AppSettings::registerDefaults(defaults);
        AppModel::Dependencies d;
        QuorvantaTest::useFakeNeighbours(d);
        d.defaults = &defaults;
        d.supportDirectory = dir.path();
        d.searchIndex = index;
        d.prepNotes = &notes;
        d.timeZone = [] { return QTimeZone::utc(); };
        model = std::make_unique<AppModel>(std::move(d));
        AppModelViewPeer::setNow(*model, noon);
        AppModelViewPeer::setHasKavriKey(*model, true);
        AppModelViewPeer::setToday(*model, sixtyMeetings());
        state.setShowEarlier(true);

        area = std::make_unique<QScrollArea>();
        area->setWidgetResizable(true);
        area->resize(360, 600);
        agenda = new PopoverAgenda(*model, state);
        MeetingServices services;
        services.browser = std::make_shared<NoBrowser>();
        services.openMap = [](const QString &) {};
        services.prefetchPlace = [](const QString &) {};
        agenda->setServices(services);
        agenda->redraw();
        area->setWidget(agenda);
        area->show();
        QApplication::processEvents();
    }
    ~Popup()
    {
        area.reset();
    }

    QList<QWidget *> rows() const
    {
        QList<QWidget *> out;
        for (const QStringList &ids : {agenda->rowIDs(), agenda->earlierRowIDs()})
            for (const QString &id : ids)
                out.push_back(agenda->row(id));
        return out;
    }
};

// Counts the layout requests that reach rows of the agenda.
class LayoutCounter final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest &&
            (qobject_cast<AgendaRow *>(watched) || qobject_cast<FreeTimeRow *>(watched)))
            ++requests;
        return false;
    }
    qint64 requests = 0;
};

void scrollSixtyMeetingDay(benchmark::State &state)
{
    Popup popup;
    QScrollBar *bar = popup.area->verticalScrollBar();
    const int step = 40;
    for (auto _ : state) {
        int next = bar->value() + step;
        if (next > bar->maximum())
            next = 0;
        bar->setValue(next);
        popup.area->viewport()->repaint();
    }
    state.counters["content_height"] = popup.agenda->height();
    state.counters["rows"] = double(popup.rows().size());
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(scrollSixtyMeetingDay)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void clockTickSixtyMeetingDay(benchmark::State &state)
{
    Popup popup;
    LayoutCounter counter;
    qApp->installEventFilter(&counter);
    qint64 built = 0;
    qint64 ticks = 0;
    QDateTime now = noon;
    for (auto _ : state) {
        const QList<QWidget *> before = popup.rows();
        now = now.addSecs(60);
        // Back to noon after two hours, so each run sees the same mix of ticks.
        if (now > noon.addSecs(2 * 3600))
            now = noon;
        AppModelViewPeer::setNow(*popup.model, now);
        popup.agenda->redraw();
        QApplication::processEvents();
        for (QWidget *row : popup.rows())
            if (!before.contains(row))
                ++built;
        ++ticks;
    }
    qApp->removeEventFilter(&counter);
    state.counters["rows_built_per_tick"] = double(built) / double(std::max<qint64>(ticks, 1));
    state.counters["row_layouts_per_tick"] = double(counter.requests) / double(std::max<qint64>(ticks, 1));
    state.counters["rows"] = double(popup.rows().size());
}
BENCHMARK(clockTickSixtyMeetingDay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
