/*
 * Runs place lookups against a loopback Nominatim server, a scripted local search and a clock that
 * moves only when told to, and checks both the answers and the requests they cost. A text goes
 * through the cache, then the local search unless it is Korean, then the server; hits and misses
 * are both remembered. `coordinate` yields a point or nothing, while `query` yields the text to
 * search a map for and falls back to a text when nothing is found. Request counts are the evidence
 * for caching, so a test that needs a fresh lookup has to build another resolver.
 */
#include "Services/Places/MapOpener.h"
#include "Services/Places/PlaceQuery.h"
#include "Services/Places/PlaceResolver.h"

#include "PlacesTestSupport.h"

#include "testkit/CapturingReporter.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeLocalSearch.h"
#include "testkit/FakeNominatimServer.h"
#include "testkit/RecordingBrowser.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using PlacesTest::settle;
using QuorvantaTest::FakeClock;
using QuorvantaTest::FakeHttpServer;
using QuorvantaTest::FakeLocalSearch;
using QuorvantaTest::FakeNominatimServer;
using QuorvantaTest::RecordingBrowser;

namespace {

// `server`, `clock` and `local` have to stay declared before `resolver`, whose initialiser reads
// them.
class PlaceResolverTest : public ::testing::Test {
protected:
    FakeNominatimServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeLocalSearch> local = std::make_shared<FakeLocalSearch>();
    std::shared_ptr<PlaceResolver> resolver =
        std::make_shared<PlaceResolver>(std::make_shared<Nominatim>(server.baseUrl(), clock), local, clock);

    std::optional<Coordinate> coordinate(const QString &text) { return settle(resolver->coordinate(text), *clock); }
    QString query(const QString &text) { return settle(resolver->query(text), *clock); }
};

TEST_F(PlaceResolverTest, ConcurrentLookupsOfOnePlaceMakeOneRequest)
{
    const QString place = QStringLiteral("서울 강남구 테헤란로 123");
    server.setPlace(place, 37.5, 127.03);

    struct Outcome {
        std::optional<Coordinate> value;
        bool done = false;
    };
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < 3; ++i) {
        auto out = std::make_shared<Outcome>();
        Async::start<std::optional<Coordinate>>(resolver->coordinate(place), [out](auto result) {
            // `result.value` is an optional around the optional coordinate: empty outside when the
            // task failed, empty inside when nothing was found. Both are flattened to nullopt
            // here.
            out->value = result.value.value_or(std::nullopt);
            out->done = true;
        });
        outcomes.push_back(out);
    }
    // Checked before the event loop gets a turn: the place has to be marked as in flight as soon
    // as the first lookup starts, or the other two would send requests of their own instead of
    // sharing its answer.
    EXPECT_TRUE(resolver->isResolving(place));
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto &o) { return o->done; });
    }));
    for (const auto &out : outcomes)
        EXPECT_EQ(out->value, (Coordinate{37.5, 127.03}));
    EXPECT_EQ(server.count(), 1);
    EXPECT_FALSE(resolver->isResolving(place));

    // Found places are answered from the cache.
    EXPECT_EQ(coordinate(place), (Coordinate{37.5, 127.03}));
    EXPECT_EQ(server.count(), 1);
    // Korean text never goes to the local search.
    EXPECT_TRUE(local->asked.isEmpty());
}

TEST_F(PlaceResolverTest, APlaceThatFoundNothingIsNotLookedUpAgainForHalfAnHour)
{
    QuorvantaTest::CapturedLog log;
    const QString place = QStringLiteral("어딘가 모를 곳");
    EXPECT_EQ(coordinate(place), std::nullopt);
    const int requests = server.count();
    EXPECT_EQ(requests, 1);
    // The clock stands still once the task is done, so this is the time from which the miss is
    // counted.
    const QDateTime stored = clock->now();

    const auto entries = log.flushed();
    std::vector<Log::Entry> unresolved;
    for (const auto &entry : entries)
        if (entry.event == QStringLiteral("geocode.unresolved"))
            unresolved.push_back(entry);
    ASSERT_EQ(unresolved.size(), 1u);
    EXPECT_EQ(unresolved[0].level, Log::Level::info);
    EXPECT_EQ(unresolved[0].cat, Log::Category::places);
    ASSERT_TRUE(unresolved[0].fields);
    // Three syllables, a space, two syllables, a space and one syllable: 3 + 1 + 2 + 1 + 1 = 8
    // UTF-16 units.
    EXPECT_EQ(unresolved[0].fields->value(QStringLiteral("chars")), QStringLiteral("8"));
    // The place itself never reaches the log.
    for (const auto &entry : entries)
        EXPECT_FALSE(entry.toJSON().contains(place.toUtf8())) << entry.toJSON().toStdString();

    // One second short of the limit the miss still holds: `query` falls back to the text itself
    // without a request. At exactly the limit, below, it has expired.
    clock->set(stored.addSecs(PlaceResolver::unresolvedSeconds - 1));
    EXPECT_EQ(query(place), place);
    EXPECT_EQ(server.count(), requests);

    clock->set(stored.addSecs(PlaceResolver::unresolvedSeconds));
    server.setPlace(place, 35.1, 129.0);
    EXPECT_EQ(coordinate(place), (Coordinate{35.1, 129.0}));
    EXPECT_EQ(server.count(), requests + 1);
}

// A 503, JSON cut off halfway and a latitude that is no number are all treated as a place not
// found, and remembered as such. The `query` after each `coordinate` is answered from that memory,
// which is why six calls leave three log entries.
TEST_F(PlaceResolverTest, FailingOrMalformedAnswersGiveNoPlace)
{
    QuorvantaTest::CapturedLog log;
    server.setAnswer(QStringLiteral("오류 장소"), FakeHttpServer::Response::text("Service Unavailable", 503));
    server.setAnswer(QStringLiteral("깨진 장소"), FakeHttpServer::Response::json(R"([{"lat":"1",)"));
    server.setAnswer(QStringLiteral("이상한 장소"), FakeHttpServer::Response::json(R"([{"lat":"north","lon":"1"}])"));
    for (const char *text : {"오류 장소", "깨진 장소", "이상한 장소"}) {
        EXPECT_EQ(coordinate(QString::fromUtf8(text)), std::nullopt) << text;
        EXPECT_EQ(query(QString::fromUtf8(text)), QString::fromUtf8(text)) << text;
    }
    EXPECT_EQ(resolver->unresolvedCount(), 3);
    log.flushed();
    EXPECT_EQ(log.withEvent(QStringLiteral("geocode.unresolved")).size(), 3u);
}

TEST_F(PlaceResolverTest, LocalSearchComesFirstForOtherScripts)
{
    local->places.insert(QStringLiteral("Cafe Luna"), Coordinate{37.77, -122.42});
    EXPECT_EQ(coordinate(QStringLiteral("Cafe Luna")), (Coordinate{37.77, -122.42}));
    EXPECT_EQ(server.count(), 0);

    // Nothing found locally: Nominatim next.
    server.setPlace(QStringLiteral("Blue Bottle"), 37.78, -122.41);
    EXPECT_EQ(coordinate(QStringLiteral("Blue Bottle")), (Coordinate{37.78, -122.41}));
    EXPECT_EQ(local->asked, QStringList({QStringLiteral("Cafe Luna"), QStringLiteral("Blue Bottle")}));
    EXPECT_EQ(server.queries(), QStringList{QStringLiteral("Blue Bottle")});
}

TEST_F(PlaceResolverTest, AHangingLocalSearchIsCutOffOnTheClock)
{
    local->hangs = true;
    server.setPlace(QStringLiteral("Ferry Building"), 37.7955, -122.3937);

    struct Outcome {
        std::optional<Coordinate> value;
        bool done = false;
    } out;
    Async::start<std::optional<Coordinate>>(resolver->coordinate(QStringLiteral("Ferry Building")), [&out](auto r) {
        out.value = r.value.value_or(std::nullopt);
        out.done = true;
    });
    // Lets the lookup reach its wait on the clock first; time advanced before that would not count
    // towards the cut-off. The clock is moved by hand because the 100 ms steps of `settle` would
    // jump over the boundary.
    QuorvantaTest::drainEvents();
    clock->advance(PlaceResolver::localSearchCutoff - 1ms);
    EXPECT_EQ(server.count(), 0);
    EXPECT_FALSE(out.done);
    clock->advance(1ms);
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return out.done; }));
    EXPECT_EQ(out.value, (Coordinate{37.7955, -122.3937}));
    EXPECT_EQ(server.count(), 1);
}

// The street address is looked up first, as the reference point; the cleaned text is then accepted
// only if it is found close to it. The cases put the limit between 250 m and 300.5 m, so a
// namesake 5 km away loses to the address.
TEST_F(PlaceResolverTest, TheCleanedTextWinsWhenItLiesAtTheStreetAddress)
{
    // The candidates: "Starbucks, 서울 강남구 테헤란로 142", then the street address.
    const QString text = QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층");
    const QString cleaned = QStringLiteral("Starbucks, 서울 강남구 테헤란로 142");
    const QString street = QStringLiteral("서울 강남구 테헤란로 142");
    const Coordinate atStreet = PlacesTest::seoul;

    const struct {
        const char *name;
        std::optional<double> cleanedMetres; // none: the cleaned text is not found
        QString expected;
    } cases[] = {
        {"250 m away", 250, cleaned},
        {"300 m away", 300.5, street},
        {"far away", 5000, street},
        {"not found", std::nullopt, street},
    };
    for (const auto &c : cases) {
        server.clear();
        server.http().clearRequests();
        server.setPlace(street, atStreet.latitude, atStreet.longitude);
        if (c.cleanedMetres) {
            const Coordinate there = PlacesTest::northOf(atStreet, *c.cleanedMetres);
            server.setPlace(cleaned, there.latitude, there.longitude);
        }
        // The fixture's resolver would remember the street address from the previous case and
        // leave its request out of `queries`.
        PlaceResolver fresh(std::make_shared<Nominatim>(server.baseUrl(), clock), local, clock);
        const QString found = settle(fresh.query(text), *clock);
        EXPECT_EQ(found, c.expected) << c.name;
        EXPECT_EQ(server.queries(), QStringList({street, cleaned})) << c.name;
    }
}

// With no reference point, the candidates are tried one by one: cleaned text, street address,
// whole text. The address is therefore asked for twice, its first miss not being remembered, and
// it is also the fallback although the whole text was tried last.
TEST_F(PlaceResolverTest, AnUnfoundStreetAddressIsTriedAgainAmongTheCandidates)
{
    const QString text = QStringLiteral("Starbucks (2F), 서울 강남구 테헤란로 142 3층");
    const QString cleaned = QStringLiteral("Starbucks, 서울 강남구 테헤란로 142");
    const QString street = QStringLiteral("서울 강남구 테헤란로 142");

    EXPECT_EQ(query(text), street); // the fallback
    EXPECT_EQ(server.queries(), QStringList({street, cleaned, street, text}));

    // Later found by the last candidate.
    server.http().clearRequests();
    server.setPlace(text, 37.5, 127.0);
    PlaceResolver fresh(std::make_shared<Nominatim>(server.baseUrl(), clock), local, clock);
    EXPECT_EQ(settle(fresh.query(text), *clock), text);
}

// The loop runs `cacheLimit` + 1 times and that many entries are kept, because the limit is tested
// before an insert. The next place finds the cache over its limit, so the old entries are dropped
// and it alone remains.
TEST_F(PlaceResolverTest, ThePositiveCacheIsEmptiedWhenFull)
{
    for (int i = 0; i <= PlaceResolver::cacheLimit; ++i) {
        const QString place = QStringLiteral("Place %1").arg(i);
        local->places.insert(place, Coordinate{1, 1});
        coordinate(place);
    }
    EXPECT_EQ(resolver->resolvedCount(), PlaceResolver::cacheLimit + 1);
    local->places.insert(QStringLiteral("One more"), Coordinate{2, 2});
    coordinate(QStringLiteral("One more"));
    EXPECT_EQ(resolver->resolvedCount(), 1);
    EXPECT_EQ(server.count(), 0);
}

TEST_F(PlaceResolverTest, PrefetchFillsTheCache)
{
    local->places.insert(QStringLiteral("Cafe Luna"), Coordinate{37.77, -122.42});
    resolver->prefetch(QStringLiteral("Cafe Luna"));
    // The test takes no task back from `prefetch`, so it waits for the cache to grow. With the
    // local search emptied afterwards, the coordinate can only come from the cache.
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return resolver->resolvedCount() == 1; }));
    local->places.clear();
    EXPECT_EQ(coordinate(QStringLiteral("Cafe Luna")), (Coordinate{37.77, -122.42}));
    EXPECT_EQ(local->asked.size(), 1);
}

// `open` resolves the text, hands the link to the browser and returns it. "Starbucks Gangnam (2F)"
// is found without its bracket, and "Nowhere Cafe, Room 4" falls back to the part before the
// comma; spaces become %20 in both links.
TEST_F(PlaceResolverTest, MapOpenerLinksTheFoundTextOnTheSiteOfTheGivenText)
{
    auto browser = std::make_shared<RecordingBrowser>();
    // Found: the site follows the text clicked (a Korean place name), the link the text found.
    const QString text = QStringLiteral("Starbucks Gangnam (2F)");
    local->places.insert(QStringLiteral("Starbucks Gangnam"), PlacesTest::seoul);
    const auto opened = settle(MapOpener::open(text, resolver, browser), *clock);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->toString(QUrl::FullyEncoded), QStringLiteral("https://map.naver.com/p/search/Starbucks%20Gangnam"));

    // Nothing found: the search of the fallback text still opens.
    const auto fallback = settle(MapOpener::open(QStringLiteral("Nowhere Cafe, Room 4"), resolver, browser), *clock);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.google.com/maps/search/?api=1&query=Nowhere%20Cafe"));
    EXPECT_EQ(browser->opened, QList<QUrl>({*opened, *fallback}));
}

} // namespace
