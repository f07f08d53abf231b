/*
 * Checks the Google API client's handling of tokens, retries, errors and cancellation against a
 * scripted HTTP server. A call asks the token provider for a token, sends the request, and then
 * decodes the answer, tries again or throws. Clocks from the test kit stand in for real waiting,
 * so the tests can compare the waits asked for or hold a call in the middle of one.
 */
#include "Services/Google/GoogleAPI.h"

#include "Auth/AuthError.h"
#include "Services/Google/GoogleAPIError.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeGoogleServer.h"
#include "testkit/FakeClock.h"
#include "testkit/GoogleTestClients.h"

#include <gtest/gtest.h>

using QuorvantaTest::await;
using QuorvantaTest::FakeGoogleServer;
using QuorvantaTest::FakeHttpServer;
using QuorvantaTest::RecordingClock;
using QuorvantaTest::TokenScript;

namespace {

// The smallest type that get can decode: it needs no more than a static fromJSON.
struct Probe {
    QString value;
    static Probe fromJSON(const JSONReader &json) { return Probe{json.string("value")}; }
};

FakeHttpServer::Response ok() { return FakeHttpServer::Response::json(R"({"value":"ok"})"); }
// An error answer in Google's envelope. The reason decides whether a 403 counts as a rate limit,
// and the message falls back to a text with the code in it.
FakeHttpServer::Response status(int code, const QString &reason = {}, const QString &message = {})
{
    return FakeHttpServer::Response::json(
        FakeGoogleServer::errorEnvelope(code, message.isEmpty() ? QStringLiteral("Error %1").arg(code) : message, reason),
        code);
}

enum class Outcome { value, reauth, apiError, decoding };

// Sorts a stored error by type, with no error meaning success. An AuthError must also be of the
// kind that asks for a new sign-in. Any type not listed here escapes and fails the test.
Outcome outcomeOf(const std::exception_ptr &error, int *apiStatus = nullptr, QString *message = nullptr)
{
    if (!error)
        return Outcome::value;
    try {
        std::rethrow_exception(error);
    } catch (const AuthError &e) {
        EXPECT_EQ(e.kind(), AuthError::Kind::reauthRequired);
        return Outcome::reauth;
    } catch (const GoogleAPIError &e) {
        if (apiStatus)
            *apiStatus = e.status();
        if (message)
            *message = e.message();
        return Outcome::apiError;
    } catch (const DecodingError &) {
        return Outcome::decoding;
    }
}

} // namespace

TEST(GoogleAPI, TokenRepairAndRetries)
{
    struct Case {
        const char *name;
        QList<FakeHttpServer::Response> answers;
        Outcome outcome;
        int requests;
        // The flag passed to the token provider for each request; true asks for a new token
        // instead of the current one.
        std::vector<bool> forced;
        std::vector<qint64> waitsMs;
        int apiStatus = 0;
    };
    // A 401 on the first request is repaired at once with a forced token; a later one ends the
    // call, as in "503 then 401". Waits follow the number of requests made so far, 800 ms after
    // the first and 1,600 after the second. "401, 503, 200" therefore waits 1,600 once, because
    // its 503 answers the second request. There are at most three requests.
    const Case cases[] = {
        {"200", {ok()}, Outcome::value, 1, {false}, {}},
        {"401 then 200", {status(401), ok()}, Outcome::value, 2, {false, true}, {}},
        {"401 then 401", {status(401), status(401)}, Outcome::reauth, 2, {false, true}, {}},
        {"503 then 401", {status(503), status(401)}, Outcome::reauth, 2, {false, false}, {800}},
        {"429 three times", {status(429), status(429), status(429)}, Outcome::apiError, 3, {false, false, false},
         {800, 1600}, 429},
        {"401, 503, 200", {status(401), status(503), ok()}, Outcome::value, 3, {false, true, true}, {1600}},
        {"403 user rate limit", {status(403, "userRateLimitExceeded"), ok()}, Outcome::value, 2, {false, false}, {800}},
        {"403 rate limit", {status(403, "rateLimitExceeded"), ok()}, Outcome::value, 2, {false, false}, {800}},
        {"403 other reason", {status(403, "forbidden"), ok()}, Outcome::apiError, 1, {false}, {}, 403},
        {"403 wrongly cased reason", {status(403, "RateLimitExceeded"), ok()}, Outcome::apiError, 1, {false}, {}, 403},
        {"501 is not retried", {status(501), ok()}, Outcome::apiError, 1, {false}, {}, 501},
        {"502 three times", {status(502), status(502), status(502)}, Outcome::apiError, 3, {false, false, false},
         {800, 1600}, 502},
        {"empty 200", {FakeHttpServer::Response::json("")}, Outcome::decoding, 1, {false}, {}},
        {"truncated 200", {FakeHttpServer::Response::json(R"({"value":)")}, Outcome::decoding, 1, {false}, {}},
    };
    for (const auto &c : cases) {
        FakeGoogleServer google;
        auto &server = google.http();
        // Some cases end with a good answer that must not be fetched; had the client tried again,
        // both the outcome and the request count would differ.
        server.onSequence("GET", "/probe", c.answers);
        auto clock = std::make_shared<RecordingClock>();
        TokenScript tokens;
        GoogleAPI::Client api(tokens.provider(), clock);
        std::exception_ptr error;
        try {
            const Probe probe = await(api.get<Probe>(server.url("/probe?x=1")));
            EXPECT_EQ(probe.value, "ok") << c.name;
        } catch (...) {
            error = std::current_exception();
        }
        int apiStatus = 0;
        EXPECT_EQ(outcomeOf(error, &apiStatus), c.outcome) << c.name;
        // Stays 0 unless the call ended in a GoogleAPIError, which matches the default in the
        // table.
        EXPECT_EQ(apiStatus, c.apiStatus) << c.name;
        EXPECT_EQ(server.count("/probe"), c.requests) << c.name;
        EXPECT_EQ(tokens.forced, c.forced) << c.name;
        EXPECT_EQ(clock->waitsMs, c.waitsMs) << c.name;

        const auto requests = server.requests("/probe");
        for (int i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].method, "GET") << c.name;
            EXPECT_EQ(requests[i].query, "x=1") << c.name;
            // The number rises with each request, so the client has to ask for a token each time
            // and not reuse the previous one.
            EXPECT_EQ(requests[i].header("Authorization"), "Bearer token-" + QString::number(i + 1)) << c.name;
            EXPECT_EQ(requests[i].header("Accept"), "application/json") << c.name;
        }
    }
}

TEST(GoogleAPI, ErrorMessages)
{
    FakeGoogleServer google;
    auto &server = google.http();
    server.on("GET", "/json", status(404, "notFound", "Calendar not found"));
    server.on("GET", "/html", FakeHttpServer::Response{404, "<html>Not Found</html>", "text/html"});
    server.on("GET", "/scope", status(403, "insufficientPermissions", "Request had INSUFFICIENT authentication scopes."));
    TokenScript tokens;
    GoogleAPI::Client api(tokens.provider(), std::make_shared<RecordingClock>());

    // A body that is not JSON gives the fallback text with the status. For the scope error,
    // message() keeps the server's words and only description() turns them into advice.
    const std::tuple<const char *, int, QString> cases[] = {
        {"/json", 404, "Calendar not found"},
        {"/html", 404, "Google API error (HTTP 404)."},
        {"/scope", 403, "Request had INSUFFICIENT authentication scopes."},
    };
    for (const auto &[path, expectedStatus, expectedMessage] : cases) {
        try {
            await(api.get<Probe>(server.url(path)));
            ADD_FAILURE() << path;
        } catch (const GoogleAPIError &error) {
            EXPECT_EQ(error.status(), expectedStatus) << path;
            EXPECT_EQ(error.message(), expectedMessage) << path;
            if (expectedStatus == 403)
                EXPECT_TRUE(error.description().startsWith("Quorvanta is missing a Google permission")) << path;
        }
    }
}

TEST(GoogleAPI, TokenFailureAndCancelledWait)
{
    FakeGoogleServer google;
    auto &server = google.http();
    server.on("GET", "/probe", status(503));
    TokenScript tokens;
    // The provider's error has to reach the caller unchanged, before anything is sent.
    tokens.failWith = std::make_exception_ptr(AuthError::notSignedIn());
    GoogleAPI::Client signedOut(tokens.provider(), std::make_shared<RecordingClock>());
    EXPECT_THROW(await(signedOut.get<Probe>(server.url("/probe"))), AuthError);
    EXPECT_EQ(server.count("/probe"), 0);

    // Cancelled during the wait before the second request: no further request.
    auto clock = std::make_shared<QuorvantaTest::FakeClock>();
    TokenScript fine;
    GoogleAPI::Client api(fine.provider(), clock);
    Async::Context context;
    bool done = false;
    std::exception_ptr error;
    Async::start<QByteArray>(api.body(server.url("/probe"), context), [&](Async::Result<QByteArray> r) {
        error = r.error;
        done = true;
    });
    // A pending sleep means the first 503 has been handled and the client is now waiting. The fake
    // clock is not moved, so the wait cannot end by itself.
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return clock->pendingSleeps() == 1; }));
    context.token.cancel();
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return done; }));
    EXPECT_TRUE(Log::isCancellation(error));
    // Only the request from before the wait; the cancellation prevents the next one.
    EXPECT_EQ(server.count("/probe"), 1);
}

namespace {
QCoro::Task<QString> tokenNeverComing(Async::Notifier *never, Async::CancelToken waiter)
{
    // The notifier is never fired, so only cancelling the waiter's token can end this wait. That
    // shows whether the client hands its caller's token on to the provider.
    co_await Async::waitForSignal(never, &Async::Notifier::fired, waiter);
    co_return QStringLiteral("late");
}
} // namespace

TEST(GoogleAPI, CancellingACallEndsItsWaitForAToken)
{
    FakeGoogleServer google;
    Async::Notifier never;
    GoogleAPI::Client api([&never](bool, Async::CancelToken waiter) { return tokenNeverComing(&never, waiter); },
                          std::make_shared<RecordingClock>());
    Async::CancelToken token;
    bool done = false;
    std::exception_ptr error;
    // The context carries the token that is cancelled below, and the call has no other link to it.
    Async::start<QByteArray>(api.body(google.http().url("/probe"), Async::Context(token)), [&](auto r) {
        error = r.error;
        done = true;
    });
    // Lets pending events run, so that a call which ended early would be noticed before the
    // cancellation.
    QuorvantaTest::drainEvents();
    EXPECT_FALSE(done);
    token.cancel();
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return done; }, std::chrono::seconds(2)));
    EXPECT_TRUE(Log::isCancellation(error));
    // The call ended while it was still waiting for its token, so nothing was sent.
    EXPECT_EQ(google.http().count("/probe"), 0);
}
