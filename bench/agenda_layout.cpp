// Laying out a busy day of agenda rows: 30 meetings (people, places, join
// links, prep notes in every state) in a 360-wide list. The popover relays
// this list whenever the model publishes (once a minute at least) and on
// every expansion, so it must stay well inside one frame: the target is
// under 5 ms for the layout pass. Building the rows is measured beside it.
#include "WidgetBenchMain.h"

#include "Views/Meeting/AgendaRow.h"

#include <QApplication>
#include <QLayout>
#include <QTimeZone>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

class NoBrowser final : public BrowserOpener {
public:
    bool open(const QUrl &) override { return false; }
};

MeetingServices services()
{
    MeetingServices s;
    s.browser = std::make_shared<NoBrowser>();
    s.openMap = [](const QString &) {};
    s.prefetchPlace = [](const QString &) {};
    return s;
}

std::vector<MeetingViewState> busyDay()
{
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc());
    std::vector<MeetingViewState> day;
    for (int i = 0; i < 30; ++i) {
        MeetingViewState s;
        s.now = now;
        s.hasKavriKey = true;
        Meeting &m = s.meeting;
        m.id = QStringLiteral("cal|%1").arg(i);
        m.title = QStringLiteral("Meeting %1 about the quarterly roadmap and its open questions").arg(i);
        m.start = now.addSecs((i - 10) * 20 * 60);
        m.end = m.start.addSecs(20 * 60);
        for (int k = 0; k < 1 + i % 5; ++k) {
            Attendee a;
            a.email = QStringLiteral("person%1@example.com").arg(k);
            a.name = QStringLiteral("Person %1").arg(k);
            m.attendees.push_back(a);
        }
        if (i % 3 != 2)
            m.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-%1").arg(i));
        if (i % 4 == 1)
            m.location = QStringLiteral("%1 Market St, San Francisco, CA").arg(i + 1);
        if (i % 4 == 3)
            m.location = QStringLiteral("https://wiki.example.com/room-%1").arg(i);
        PrepNote note;
        note.text = QStringLiteral("Goal: agree the plan. Open points: budget, hiring, the launch date and who owns onboarding.");
        switch (i % 4) {
        case 0:
            s.prepState = PrepState::ready(note);
            break;
        case 1:
            s.prepState = PrepState::loading();
            break;
        case 2:
            s.prepState = PrepState::failed(QStringLiteral("x"));
            break;
        default:
            break;
        }
        day.push_back(std::move(s));
    }
    return day;
}

QWidget *buildList(const std::vector<MeetingViewState> &day)
{
    auto *list = new QWidget;
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const MeetingServices s = services();
    for (const auto &state : day)
        layout->addWidget(new AgendaRow(state, false, {}, s));
    return list;
}

// One layout pass of the whole list at a new width: every row's size hints
// and geometry are computed again.
void layoutPass(benchmark::State &state)
{
    const auto day = busyDay();
    std::unique_ptr<QWidget> list(buildList(day));
    list->resize(360, list->sizeHint().height());
    list->layout()->activate();
    int width = 360;
    for (auto _ : state) {
        width = width == 360 ? 361 : 360;
        list->layout()->invalidate();
        list->resize(width, list->heightForWidth(width) > 0 ? list->heightForWidth(width) : list->sizeHint().height());
        list->layout()->activate();
        benchmark::DoNotOptimize(list->height());
    }
    state.counters["rows"] = double(day.size());
}
BENCHMARK(layoutPass)->Unit(benchmark::kMillisecond);

// Building the 30 rows and laying them out once, as on the popover's first show.
void buildAndLayout(benchmark::State &state)
{
    const auto day = busyDay();
    for (auto _ : state) {
        std::unique_ptr<QWidget> list(buildList(day));
        list->resize(360, list->sizeHint().height());
        list->layout()->activate();
        benchmark::DoNotOptimize(list->height());
    }
}
BENCHMARK(buildAndLayout)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
