// Drawing a search answer with 1,000 hits over a list of 1,000 rows:
// making the panel, laying it out in the popover's scroll area and painting
// its first screen. It runs on the interface thread when an answer arrives,
// so it must fit in one frame (16 ms).
#include "WidgetBenchMain.h"

#include "Views/Search/SearchResultsView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTimeZone>
#include <benchmark/benchmark.h>

namespace {

SearchPanelContent::State answerState(int count, int cited)
{
    SearchPanelContent::State state;
    state.query = QStringLiteral("roadmap 리뷰");
    state.hasKavriKey = true;
    QString text = QStringLiteral("The roadmap review comes up in many meetings");
    for (int i = 0; i < count; ++i) {
        SearchIndex::Hit hit;
        hit.docID = QStringLiteral("m:%1").arg(i);
        hit.meetingID = QString::number(i);
        hit.title = QStringLiteral("Roadmap 리뷰 %1 with the platform team").arg(i);
        hit.at = QDateTime(QDate(2026, 3, 2), QTime(5, 0), QTimeZone::utc()).addDays(-i);
        hit.kinds = {SearchIndex::Kind::note, SearchIndex::Kind::prep, SearchIndex::Kind::meeting};
        hit.snippet = QStringLiteral("Agenda: the roadmap review, hiring numbers and the 리뷰 of last quarter's goals %1").arg(i);
        state.hits.append(hit);
        if (i < cited)
            text += QStringLiteral(" [%1]").arg(i + 1);
    }
    state.answer = AppModel::SearchAnswer{state.query, text, std::nullopt, false, state.hits};
    return state;
}

void firstScreen(benchmark::State &state)
{
    const SearchPanelContent::State shown = answerState(int(state.range(0)), int(state.range(1)));
    QImage screen(360, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        scroll.resize(360, 600);
        auto *panel = new SearchResultsView;
        panel->setState(shown);
        scroll.setWidget(panel);
        scroll.ensurePolished();
        scroll.setAttribute(Qt::WA_DontShowOnScreen);
        scroll.show();
        QPainter painter(&screen);
        scroll.render(&painter);
        benchmark::DoNotOptimize(screen.bits());
    }
    state.counters["hits"] = double(shown.hits.size());
}
// Hits in the list and the answer's sources, and how many of them the answer
// text cites: a usual answer cites a few; the last case cites every one.
BENCHMARK(firstScreen)->Args({20, 8})->Args({1'000, 8})->Args({1'000, 1'000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
