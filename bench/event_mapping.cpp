// A busy day from raw Calendar JSON to meetings: five events pages of 250
// events each (1,250 events), decoded strictly and mapped in the user's zone.

#include "Models/EventMapper.h"
#include "Models/GCalEventList.h"
#include "Models/MeetingLinkDetector.h"
#include "Support/JSONReader.h"
#include "Support/TextUtils.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Stops the program if the fixture can't be opened, rather than timing empty input.
QByteArray readFixture()
{
    QFile file(QStringLiteral(QV_TEST_FIXTURES "/calendar/events-page.json"));
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

// Five distinct pages made from the fixture page (event ids differ per page).
const std::vector<QByteArray> &dayPages()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The benchmarks make that call before their timed loops.
    static const std::vector<QByteArray> pages = [] {
        const QByteArray page = readFixture();
        std::vector<QByteArray> out;
        for (int i = 0; i < 5; ++i) {
            QByteArray copy = page;
            // Puts p0 to p4 in front of each id, so "abc" becomes "p3abc" on the fourth page. The
            // match includes the space after the colon, so a fixture written without it would
            // yield five identical pages.
            copy.replace("\"id\": \"", "\"id\": \"p" + QByteArray::number(i));
            out.push_back(copy);
        }
        return out;
    }();
    return pages;
}

void BM_MapDay(benchmark::State &state)
{
    const auto &pages = dayPages();
    const QTimeZone zone("Asia/Seoul");
    const QString calendarID = QStringLiteral("minji.park@tarvel.example");
    // Compile the shared patterns outside the timed loop, as a running app has.
    MeetingLinkDetector::patterns();
    TextUtils::plainText(QStringLiteral("<p>x</p>"));

    size_t events = 0;
    size_t meetings = 0;
    for (auto _ : state) {
        // Reset on every pass, so the counters report one day and not the sum of all iterations.
        events = 0;
        meetings = 0;
        for (const QByteArray &bytes : pages) {
            // Kept in a named variable because the loop below refers into its items. These are
            // dereferenced unchecked, so the fixture must contain them.
            const GCalEventList list = GCalEventList::fromJSON(JSONReader::parse(bytes));
            for (const GCalEvent &event : *list.items) {
                ++events;
                // An event may yield no meeting, so the two counters can differ.
                if (auto m = EventMapper::meeting(event, calendarID, zone)) {
                    ++meetings;
                    benchmark::DoNotOptimize(m);
                }
            }
        }
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["meetings"] = static_cast<double>(meetings);
}
BENCHMARK(BM_MapDay)->Unit(benchmark::kMillisecond);

// The parts on their own, to see where the time goes.
void BM_DecodeDay(benchmark::State &state)
{
    const auto &pages = dayPages();
    // Covers the JSON parse and the building of records; the difference from BM_ParseDayJSON is
    // the cost of the records alone.
    for (auto _ : state) {
        for (const QByteArray &bytes : pages)
            benchmark::DoNotOptimize(GCalEventList::fromJSON(JSONReader::parse(bytes)));
    }
}
BENCHMARK(BM_DecodeDay)->Unit(benchmark::kMillisecond);

void BM_ParseDayJSON(benchmark::State &state)
{
    const auto &pages = dayPages();
    for (auto _ : state) {
        for (const QByteArray &bytes : pages)
            benchmark::DoNotOptimize(JSONReader::parse(bytes));
    }
}
BENCHMARK(BM_ParseDayJSON)->Unit(benchmark::kMillisecond);

void BM_MapDecodedDay(benchmark::State &state)
{
    std::vector<GCalEvent> events;
    for (const QByteArray &bytes : dayPages()) {
        const GCalEventList list = GCalEventList::fromJSON(JSONReader::parse(bytes));
        // Copies the events out, since each decoded list is gone at the end of its round. All
        // decoding thus happens before the timed loop, which leaves only the mapper's work.
        events.insert(events.end(), list.items->begin(), list.items->end());
    }
    const QTimeZone zone("Asia/Seoul");
    const QString calendarID = QStringLiteral("primary");
    for (auto _ : state) {
        for (const GCalEvent &event : events)
            benchmark::DoNotOptimize(EventMapper::meeting(event, calendarID, zone));
    }
}
BENCHMARK(BM_MapDecodedDay)->Unit(benchmark::kMillisecond);

// A 100 KB hostile description through the mapping's text work.
void BM_LongDescription(benchmark::State &state)
{
    // 2,500 link openers of 28 characters and 3,000 script openers of 7 make about 91,000
    // characters. The one complete meeting link stands at the very end, behind all the unclosed
    // tags.
    const QString description = QStringLiteral("<p>Notes <a href=\"https://x.").repeated(2500)
        + QStringLiteral("<script").repeated(3000) + QStringLiteral(" https://acme.webex.com/meet/kim</p>");
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextUtils::plainText(description));
        // The first two arguments are empty, so only the long text is left to search.
        benchmark::DoNotOptimize(MeetingLinkDetector::joinURL(std::nullopt, std::nullopt, description, description));
    }
}
BENCHMARK(BM_LongDescription)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
