/*
 * Checks a place-search client against a local fake HTTP server and a clock that the tests move by
 * hand. Tests that need one answer run a search to its end through settle; tests about timing
 * start several with begin, move the clock, and look at what has reached the server. Two kinds of
 * time are at work: the fake clock decides when a search may leave, while real event-loop time
 * carries requests and answers. A last group feeds answer bodies straight to decode, without a
 * server.
 */
#include "Services/Places/Nominatim.h"

#include "PlacesTestSupport.h"
#include "Support/AppInfo.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeClock.h"
#include "testkit/FakeNominatimServer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using QuorvantaTest::FakeClock;
using QuorvantaTest::FakeHttpServer;
using QuorvantaTest::FakeNominatimServer;

namespace {

// An empty value alone can't tell a search that found nothing from one still running, so done
// marks the end.
struct Search {
    std::optional<Coordinate> value;
    bool done = false;
};

// Starts a search and returns at once, so that several can wait in line together. The callback
// holds its own reference to the result, which keeps it alive even if the test drops its copy.
std::shared_ptr<Search> begin(Nominatim &client, const QString &text, Async::CancelToken token = {})
{
    auto out = std::make_shared<Search>();
    Async::start<std::optional<Coordinate>>(client.search(text, token), [out](Async::Result<std::optional<Coordinate>> r) {
        // The result wraps an optional in an optional. A search that ended without a value and one
        // that ended with "no place" both become an empty value here.
        out->value = r.value.value_or(std::nullopt);
        // Set last, so a test that sees done also sees the final value.
        out->done = true;
    });
    return out;
}

class NominatimTest : public ::testing::Test {
protected:
    // Members are built in this order, and the client's initialiser reads both the server's
    // address and the clock, so it has to stay below them.
    FakeNominatimServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Nominatim client{server.baseUrl(), clock};

    // Waits (on the event loop, not the clock) until the server has seen `count` searches.
    bool received(int count) { return QuorvantaTest::spinUntil([&] { return server.count() >= count; }); }
    // Gives a request that should not be sent every chance to arrive.
    void settleNetwork() { QuorvantaTest::spinUntil([] { return false; }, 150ms); }
};

TEST_F(NominatimTest, SendsTheSearchWithTheProductsUserAgent)
{
    server.setPlace(QStringLiteral("Cafe Luna"), 37.5665, 126.978);
    const auto found = PlacesTest::settle(client.search(QStringLiteral("Cafe Luna")), *clock);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->latitude, 37.5665, 1e-9);
    EXPECT_NEAR(found->longitude, 126.978, 1e-9);

    // An assertion, not an expectation: first() on an empty list would be invalid.
    ASSERT_EQ(server.count(), 1);
    const auto request = server.searches().first();
    EXPECT_EQ(request.method, QStringLiteral("GET"));
    // The whole string is compared, so parameter order counts too, and a space must be sent as
    // %20, not as a plus sign.
    EXPECT_EQ(request.query, QStringLiteral("format=jsonv2&limit=1&q=Cafe%20Luna"));
    EXPECT_EQ(request.header(QStringLiteral("User-Agent")),
              QStringLiteral("Quorvanta/%1 (Linux menu bar calendar)").arg(AppInfo::version()));
    EXPECT_FALSE(request.header(QStringLiteral("Accept-Language")).isEmpty());
}

TEST_F(NominatimTest, EncodesEveryQueryCharacterOfThePlace)
{
    // A place text must never add parameters, end the query or start a fragment.
    const QString text = QStringLiteral("A&B=C+D #E/F?G 서울");
    server.setPlace(text, 1, 2);
    EXPECT_TRUE(PlacesTest::settle(client.search(text), *clock));

    ASSERT_EQ(server.count(), 1);
    const auto request = server.searches().first();
    // The plus sign must become %2B, since a bare one can be read back as a space. Each Korean
    // syllable is three UTF-8 bytes, hence three escapes.
    EXPECT_EQ(request.query,
              QStringLiteral("format=jsonv2&limit=1&q=A%26B%3DC%2BD%20%23E%2FF%3FG%20%EC%84%9C%EC%9A%B8"));
    // These are format, limit and q. An unescaped & in the text would make a fourth.
    EXPECT_EQ(request.params.size(), 3);
    EXPECT_EQ(request.param(QStringLiteral("q")), text);
}

TEST_F(NominatimTest, RequestsLeaveAtLeastTheSpacingApart)
{
    // With the fake clock starting at 0, the three are due at 0, 1100 and 2200 ms.
    const auto first = begin(client, QStringLiteral("one"));
    const auto second = begin(client, QStringLiteral("two"));
    const auto third = begin(client, QStringLiteral("three"));
    ASSERT_TRUE(received(1));
    // Without this pause the check below could pass merely because a second request was still on
    // its way.
    settleNetwork();
    EXPECT_EQ(server.queries(), QStringList{QStringLiteral("one")});

    // One millisecond short of the gap, then the last one: together they pin the spacing at
    // exactly 1100 ms.
    clock->advance(1099ms);
    settleNetwork();
    EXPECT_EQ(server.count(), 1);
    clock->advance(1ms);
    ASSERT_TRUE(received(2));
    clock->advance(1099ms);
    settleNetwork();
    EXPECT_EQ(server.count(), 2);
    clock->advance(1ms);
    ASSERT_TRUE(received(3));
    EXPECT_EQ(server.queries(), QStringList({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    // The server counting a request doesn't mean its answer is back, so the ends need a wait of
    // their own.
    EXPECT_TRUE(QuorvantaTest::spinUntil([&] { return first->done && second->done && third->done; }));

    // After a long pause a search leaves at once.
    clock->advance(60s);
    const auto later = begin(client, QStringLiteral("four"));
    EXPECT_TRUE(received(4));
    // No sleep is left on the clock, so the fourth search didn't queue for a slot.
    EXPECT_EQ(clock->pendingSleeps(), 0);
}

TEST_F(NominatimTest, ACancelledWaitSendsNothingAndKeepsTheSpacing)
{
    // The client gets a copy of this token, yet cancelling this one must reach it.
    const Async::CancelToken cancelled;
    const auto first = begin(client, QStringLiteral("one"));
    const auto second = begin(client, QStringLiteral("two"), cancelled);
    const auto third = begin(client, QStringLiteral("three"));
    ASSERT_TRUE(received(1));

    // The second search is cancelled while it waits for its slot: it ends with
    // nothing and sends nothing, now or when its slot comes.
    cancelled.cancel();
    // The clock hasn't moved, so the cancelled search ends at once instead of sleeping on to its
    // slot.
    EXPECT_TRUE(QuorvantaTest::spinUntil([&] { return second->done; }));
    EXPECT_EQ(second->value, std::nullopt);
    settleNetwork();
    EXPECT_EQ(server.count(), 1);
    clock->advance(1100ms);
    settleNetwork();
    EXPECT_EQ(server.count(), 1);

    // The third keeps its own slot, 2.2 seconds after the first.
    clock->advance(1099ms);
    settleNetwork();
    EXPECT_EQ(server.count(), 1);
    clock->advance(1ms);
    ASSERT_TRUE(received(2));
    EXPECT_EQ(server.queries(), QStringList({QStringLiteral("one"), QStringLiteral("three")}));

    // A search cancelled before it starts sends nothing either.
    const Async::CancelToken early;
    early.cancel();
    // Long enough that the spacing can't be the reason why nothing is sent.
    clock->advance(10s);
    const auto none = begin(client, QStringLiteral("four"), early);
    EXPECT_TRUE(QuorvantaTest::spinUntil([&] { return none->done; }));
    settleNetwork();
    EXPECT_EQ(server.count(), 2);
}

TEST_F(NominatimTest, AnswersAreReadWhateverTheStatus)
{
    // A good hit under an error status: the body decides, not the status.
    FakeHttpServer::Response failing = FakeHttpServer::Response::json("[" + FakeNominatimServer::hit(10, 20) + "]", 503);
    server.setAnswer(QStringLiteral("error status"), failing);
    server.setAnswer(QStringLiteral("not json"), FakeHttpServer::Response::text("<html>busy</html>", 429));
    server.setAnswer(QStringLiteral("bad lat"),
                     FakeHttpServer::Response::json(R"([{"lat":"north","lon":"2.0"}])"));

    const auto status = PlacesTest::settle(client.search(QStringLiteral("error status")), *clock);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (Coordinate{10, 20}));
    EXPECT_EQ(PlacesTest::settle(client.search(QStringLiteral("not json")), *clock), std::nullopt);
    EXPECT_EQ(PlacesTest::settle(client.search(QStringLiteral("bad lat")), *clock), std::nullopt);
    EXPECT_EQ(PlacesTest::settle(client.search(QStringLiteral("unknown")), *clock), std::nullopt);
}

// One hit takes under 2 KB: an answer over the cap is not read, while one
// just at it still is (a hit with a long member the decoder ignores).
TEST_F(NominatimTest, AnswersOverTheCapAreNotRead)
{
    // The cap has to be set on the request itself, as that is what the transfer goes by.
    EXPECT_EQ(Nominatim::request(server.baseUrl(), QStringLiteral("x")).maxBytes, Nominatim::maxAnswerBytes);
    // Builds a valid answer of exactly the given size. The hit loses its closing brace to make
    // room for the filler member, and the 3 subtracted are the closing quote, brace and bracket: a
    // 50-byte head and a size of 200 give 147 fillers, and 50 + 147 + 3 = 200.
    const auto padded = [](qint64 size) {
        QByteArray body = "[" + FakeNominatimServer::hit(10, 20).chopped(1) + R"(,"filler":")";
        body += QByteArray(size - body.size() - 3, 'x');
        return body + "\"}]";
    };
    server.setAnswer(QStringLiteral("fits"), FakeHttpServer::Response::json(padded(Nominatim::maxAnswerBytes)));
    server.setAnswer(QStringLiteral("too long"), FakeHttpServer::Response::json(padded(Nominatim::maxAnswerBytes + 1)));
    EXPECT_EQ(PlacesTest::settle(client.search(QStringLiteral("fits")), *clock), (Coordinate{10, 20}));
    EXPECT_EQ(PlacesTest::settle(client.search(QStringLiteral("too long")), *clock), std::nullopt);
}

TEST(NominatimTransport, AFailedTransferFindsNothing)
{
    auto clock = std::make_shared<FakeClock>();
    FakeHttpServer gone;
    // Taken while the server still runs; after the stop nothing answers there.
    const QString base = gone.baseUrl();
    gone.stop();
    Nominatim client(base, clock);
    EXPECT_EQ(PlacesTest::settle(client.search(QStringLiteral("anything")), *clock), std::nullopt);
}

TEST(NominatimDecode, ReadsOnlyWellFormedHits)
{
    // The first hit gives the coordinate, but a malformed later one spoils the whole answer. Both
    // numbers must be strings holding a finite number and nothing else: signs and exponents pass,
    // a leading space doesn't, 1e400 overflows a double, and a latitude of 91 is out of range.
    const struct {
        const char *body;
        std::optional<Coordinate> expected;
    } cases[] = {
        {R"([{"lat":"37.5","lon":"127.25"}])", Coordinate{37.5, 127.25}},
        {R"([{"lat":"-33.9","lon":"+151.2","display_name":"x"},{"lat":"1","lon":"2"}])", Coordinate{-33.9, 151.2}},
        {R"([{"lat":"1e1","lon":".5"}])", Coordinate{10, 0.5}},
        {R"([])", std::nullopt},
        {R"({"lat":"1","lon":"2"})", std::nullopt},
        {R"([{"lat":1,"lon":2}])", std::nullopt},
        {R"([{"lat":"1"}])", std::nullopt},
        {R"([{"lat":"1","lon":"2"},{"lat":"3"}])", std::nullopt},
        {R"([{"lat":"north","lon":"2"}])", std::nullopt},
        {R"([{"lat":" 1","lon":"2"}])", std::nullopt},
        {R"([{"lat":"nan","lon":"2"}])", std::nullopt},
        {R"([{"lat":"91","lon":"2"}])", std::nullopt},
        {R"([{"lat":"1","lon":"1e400"}])", std::nullopt},
        {R"([null])", std::nullopt},
        {"", std::nullopt},
        {"[{\"lat\":\"1\",", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Nominatim::decode(QByteArray(c.body)), c.expected) << c.body;
}

} // namespace
