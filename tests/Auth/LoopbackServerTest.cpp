/*
 * Checks the small HTTP server that receives the OAuth redirect on the local machine. Raw requests
 * go through real sockets to the port from start(), and the tests compare the page the client gets
 * with the URL or error that waitForCallback delivers. The first matching callback becomes the
 * result; cancel, timeout, destruction or a failing listener end a wait with an error. Two kinds
 * of time are in play: the wait's timeout runs on the fake clock, in seconds, while the idle
 * deadline of a connection runs in real time.
 */
#include "Auth/AuthError.h"
#include "Auth/LoopbackServer.h"
#include "RawHttpClient.h"
#include "Support/URLError.h"
#include "testkit/AwaitTask.h"
#include "testkit/FakeClock.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

// The server compares the request path with this exactly: a trailing slash or other letter case
// already counts as a stray request.
const QString callbackPath = QStringLiteral("/oauth2/callback");

// Returns what follows the blank line that ends the headers; the 4 skips its two CRLF pairs. A
// response without that line, such as an empty one, gives an empty body.
QByteArray bodyOf(const QByteArray &response)
{
    const qsizetype split = response.indexOf("\r\n\r\n");
    return split < 0 ? QByteArray() : response.mid(split + 4);
}

// Only an AuthError is turned into a value; other exceptions pass through and fail the test. If
// nothing is thrown, the failure is recorded here and notConfigured is returned merely because a
// value is needed. No test in this suite expects that kind.
AuthError::Kind authErrorKind(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const AuthError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "no AuthError thrown";
    return AuthError::Kind::notConfigured;
}

class LoopbackServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<LoopbackServer>(callbackPath, clock);
        // Short, because tests sit through this deadline in real time. Exchanges that pause on
        // purpose must stay below it.
        server->setIdleTimeout(300ms);
        port = server->start();
        // A fatal failure in SetUp keeps the test body from running, so no test works with port 0.
        ASSERT_NE(port, 0);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<LoopbackServer> server;
    // Kept apart from the server so that a test can still try the old port after a cancel or stop
    // and see the connection refused.
    quint16 port = 0;
};

} // namespace

// The redirect may come in before anyone waits, so the server has to keep it. The code also checks
// decoding: "4%2F0Ab%20c" on the wire must read as "4/0Ab c".
TEST_F(LoopbackServerTest, CallbackIsAnsweredWithTheSuccessPageAndHandedToTheWait)
{
    const auto reply = exchange(port, {get("/oauth2/callback?code=4%2F0Ab%20c&state=xyz")});
    ASSERT_TRUE(reply.response.startsWith("HTTP/1.1 200 OK\r\n")) << reply.response.constData();
    EXPECT_TRUE(reply.response.contains("Content-Type: text/html; charset=utf-8\r\n"));
    EXPECT_TRUE(reply.response.contains("Cache-Control: no-store\r\n"));
    EXPECT_TRUE(reply.response.contains("Connection: close\r\n"));
    const QByteArray body = bodyOf(reply.response);
    EXPECT_TRUE(reply.response.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"));
    EXPECT_TRUE(body.startsWith("<!doctype html><html><head><meta charset=\"utf-8\"><title>Quorvanta</title>\n"));
    EXPECT_TRUE(body.contains("<h1>You're connected</h1><p>You can close this tab."));
    EXPECT_TRUE(body.endsWith("</p></main></body></html>"));
    EXPECT_TRUE(reply.closedByServer);

    // The callback arrived before the wait: the wait returns it at once.
    const QUrl url = await(server->waitForCallback(300));
    const QUrlQuery query(url);
    EXPECT_EQ(url.path(), callbackPath);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("4/0Ab c"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("xyz"));
}

// A refused consent is a valid callback as far as the server is concerned: the status stays 200,
// only the page differs, and the wait returns the URL normally. Making an error of it is left to
// the caller.
TEST_F(LoopbackServerTest, ErrorRedirectGetsTheFailurePageAndStillReachesTheWait)
{
    auto wait = server->waitForCallback(300);
    const auto reply = exchange(port, {get("/oauth2/callback?error=access_denied&state=s1")});
    EXPECT_TRUE(reply.response.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(bodyOf(reply.response).contains("<h1>Sign-in didn't complete</h1><p>Return to Quorvanta and try again.</p>"));
    const QUrlQuery query(await(std::move(wait)));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("error")), QStringLiteral("access_denied"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")), QStringLiteral("s1"));
}

// None of these may end or disturb the wait: each is answered 404 "Not found"
// and the real redirect that follows is taken.
TEST_F(LoopbackServerTest, StrayRequestsAreRefusedAndTheWaitGoesOn)
{
    // Each chunk is written to the socket separately; the cases here use one each.
    struct Case {
        const char *name;
        QList<QByteArray> chunks;
    };
    const QList<Case> cases = {
        {"favicon", {get("/favicon.ico")}},
        {"post on the callback path", {"POST /oauth2/callback?code=a&state=b HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"}},
        {"trailing slash", {get("/oauth2/callback/?code=a&state=b")}},
        {"other letter case", {get("/OAuth2/callback?code=a&state=b")}},
        {"lower-case method", {"get /oauth2/callback?code=a HTTP/1.1\r\n\r\n"}},
        {"method only", {"GET\r\n\r\n"}},
        {"empty head", {"\r\n\r\n"}},
        {"garbage", {QByteArray::fromHex("160301020001000001fc0303") + " binary\r\n\r\n"}},
        {"invalid UTF-8", {"GET /oauth2/callback?code=\xff\xfe HTTP/1.1\r\n\r\n"}},
        {"unparsable target", {"GET /oauth2/callback?code=%zz HTTP/1.1\r\n\r\n"}},
        {"larger than the read limit",
         {"GET /oauth2/callback?code=a&state=b HTTP/1.1\r\nX-Fill: " + QByteArray(LoopbackServer::readLimit, 'x') + "\r\n\r\n"}},
    };
    // One wait spans all the cases, so any stray request that ended it would be noticed in the
    // check after that case or at the final redirect.
    auto wait = server->waitForCallback(300);
    for (const auto &c : cases) {
        const auto reply = exchange(port, c.chunks);
        EXPECT_TRUE(reply.response.startsWith("HTTP/1.1 404 Not Found\r\n")) << c.name << ": " << reply.response.left(60).constData();
        EXPECT_EQ(bodyOf(reply.response), QByteArray("Not found")) << c.name;
        EXPECT_FALSE(server->hasResult()) << c.name;
    }
    const auto reply = exchange(port, {get("/oauth2/callback?code=real&state=s")});
    EXPECT_TRUE(reply.response.startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(QUrlQuery(await(std::move(wait))).queryItemValue(QStringLiteral("code")), QStringLiteral("real"));
}

TEST_F(LoopbackServerTest, SilentConnectionsNeitherStallNorEndTheWait)
{
    auto wait = server->waitForCallback(300);
    // Two connections that never send anything, as a browser's preconnects do,
    // and one that sends half a request line and then stops.
    auto silent1 = startExchange(port, {}, 0ms, 3s);
    auto silent2 = startExchange(port, {}, 0ms, 3s);
    auto partial = startExchange(port, {"GET /oauth2/callb"}, 0ms, 3s);
    // Gives the three connections time to be established before the redirect, so that they really
    // are open alongside it.
    spinUntil([] { return false; }, 50ms);

    const auto reply = exchange(port, {get("/oauth2/callback?code=c&state=s")});
    EXPECT_TRUE(reply.response.startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(QUrlQuery(await(std::move(wait))).queryItemValue(QStringLiteral("code")), QStringLiteral("c"));

    // The idle timeout closes the silent ones without an answer and refuses the partial one.
    const auto s1 = finishExchange(silent1);
    const auto s2 = finishExchange(silent2);
    const auto p = finishExchange(partial);
    EXPECT_TRUE(s1.closedByServer);
    EXPECT_TRUE(s1.response.isEmpty());
    EXPECT_TRUE(s2.closedByServer);
    EXPECT_TRUE(p.response.startsWith("HTTP/1.1 404 Not Found"));
}

// The cuts fall inside the path and inside a header value, so the server must collect data until
// the blank line. The two pauses of 40 ms keep the request well within the 300 ms deadline.
TEST_F(LoopbackServerTest, RequestSplitOverSeveralPacketsIsReadWhole)
{
    auto wait = server->waitForCallback(300);
    const auto reply = exchange(port, {"GET /oauth2/cal", "lback?code=split&state=s HTTP/1.1\r\nHost: 127", ".0.0.1\r\n\r\n"}, 40ms);
    EXPECT_TRUE(reply.response.startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(QUrlQuery(await(std::move(wait))).queryItemValue(QStringLiteral("code")), QStringLiteral("split"));
}

// A later callback is answered according to its own parameters, here with the failure page, but it
// can't replace the stored result.
TEST_F(LoopbackServerTest, SecondCallbackGetsItsPageButTheFirstResultStays)
{
    exchange(port, {get("/oauth2/callback?code=first&state=s")});
    const auto second = exchange(port, {get("/oauth2/callback?error=access_denied")});
    EXPECT_TRUE(second.response.startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(bodyOf(second.response).contains("Sign-in didn't complete"));
    EXPECT_EQ(QUrlQuery(await(server->waitForCallback(300))).queryItemValue(QStringLiteral("code")), QStringLiteral("first"));
}

// A cancel is final for this object: the pending wait, later waits and even a new start() all
// report cancelled, and the port no longer accepts connections.
TEST_F(LoopbackServerTest, CancelEndsAPendingAndALaterWait)
{
    auto wait = server->waitForCallback(300);
    server->cancel();
    EXPECT_EQ(authErrorKind([&] { await(std::move(wait)); }), AuthError::Kind::cancelled);
    EXPECT_EQ(authErrorKind([&] { await(server->waitForCallback(300)); }), AuthError::Kind::cancelled);
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(authErrorKind([&] { server->start(); }), AuthError::Kind::cancelled);
    EXPECT_FALSE(exchange(port, {get("/oauth2/callback?code=a")}).connected);
}

// A result that is already there outranks a cancel. It isn't used up by the first wait either, so
// a second one gets the same URL.
TEST_F(LoopbackServerTest, CancelAfterTheCallbackKeepsTheCallback)
{
    exchange(port, {get("/oauth2/callback?code=kept&state=s")});
    server->cancel();
    // Every wait gets the same result.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(QUrlQuery(await(server->waitForCallback(300))).queryItemValue(QStringLiteral("code")), QStringLiteral("kept"));
}

TEST_F(LoopbackServerTest, CancelFromAnotherThreadEndsTheWait)
{
    auto wait = server->waitForCallback(300);
    // The join makes sure cancel() has returned before the wait is looked at, and keeps the thread
    // from outliving the server.
    std::thread([&] { server->cancel(); }).join();
    EXPECT_EQ(authErrorKind([&] { await(std::move(wait)); }), AuthError::Kind::cancelled);
}

// The 300 seconds pass on the fake clock: at 299 the wait must still be open, and one more second
// ends it with timedOut.
TEST_F(LoopbackServerTest, NoRedirectWithinTheTimeoutEndsTheWaitAndStopClosesThePort)
{
    auto wait = server->waitForCallback(300);
    clock->advance(299s);
    // Runs the event loop briefly, so that a timeout firing too early would have been handled
    // before the check.
    spinUntil([] { return false; }, 20ms);
    EXPECT_FALSE(server->hasResult());
    clock->advance(1s);
    EXPECT_EQ(authErrorKind([&] { await(std::move(wait)); }), AuthError::Kind::timedOut);
    server->stop();
    EXPECT_FALSE(exchange(port, {get("/oauth2/callback?code=late")}).connected);
}

TEST_F(LoopbackServerTest, AListenerThatFailsEndsTheWaitWithItsError)
{
    auto wait = server->waitForCallback(300);
    auto *listener = server->findChild<QTcpServer *>();
    // A connection aborted by its peer before it was taken concerns that connection only.
    listener->pauseAccepting();
    emit listener->acceptError(QAbstractSocket::NetworkError);
    EXPECT_TRUE(exchange(port, {get("/favicon.ico")}).response.startsWith("HTTP/1.1 404"));
    EXPECT_FALSE(server->hasResult());
    // What the listener reports when it can accept no more connections (for
    // example when the process has run out of file descriptors).
    emit listener->acceptError(QAbstractSocket::SocketResourceError);
    // A failing listener is not a sign-in outcome, so the wait ends with URLError and not with an
    // AuthError.
    EXPECT_THROW(await(std::move(wait)), URLError);
}

// A waiting caller must not hang when the server goes away; it sees the same error as after a
// cancel.
TEST_F(LoopbackServerTest, DestroyingTheServerEndsAPendingWait)
{
    auto wait = server->waitForCallback(300);
    server.reset();
    EXPECT_EQ(authErrorKind([&] { await(std::move(wait)); }), AuthError::Kind::cancelled);
}

TEST(LoopbackServer, ListensOnTheLoopbackAddressOnly)
{
    LoopbackServer server(QStringLiteral("/slack/callback"));
    const quint16 port = server.start();
    EXPECT_NE(port, 0);
    // Calling start() again while listening is harmless and returns the port already in use.
    EXPECT_EQ(server.start(), port);
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(server.findChild<QTcpServer *>()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
}

// Lines may end in a bare line feed, so "\n\n" has to count as the end of the head just like the
// CRLF form.
TEST_F(LoopbackServerTest, ARedirectWithBareLineFeedsIsAccepted)
{
    auto wait = server->waitForCallback(300);
    const auto reply = exchange(port, {"GET /oauth2/callback?code=lf&state=s HTTP/1.1\nHost: 127.0.0.1\n\n"});
    EXPECT_TRUE(reply.response.startsWith("HTTP/1.1 200 OK")) << reply.response.left(60).constData();
    EXPECT_EQ(QUrlQuery(await(std::move(wait))).queryItemValue(QStringLiteral("code")), QStringLiteral("lf"));
}

// The deadline counts from the start of the connection and not from the last byte. With a byte
// every 100 ms, a 300 ms timer restarted by each one would not run out until the client stopped.
TEST_F(LoopbackServerTest, ADrippingConnectionIsClosedAtItsDeadline)
{
    auto wait = server->waitForCallback(300);
    // One byte every 100 ms for four seconds, never ending its head.
    QList<QByteArray> drip;
    for (int i = 0; i < 40; ++i)
        drip.append("x");
    auto dripping = startExchange(port, drip, 100ms, 10s);
    ASSERT_TRUE(spinUntil([&] { return server->openConnections() == 1; }, 2s));
    // The 300 ms deadline holds although bytes keep arriving.
    EXPECT_TRUE(spinUntil([&] { return server->openConnections() == 0; }, 2s));
    finishExchange(dripping);
    EXPECT_FALSE(server->hasResult());
}

TEST(LoopbackServer, TheNewestConnectionClosesTheOldestBeyondTheCap)
{
    auto clock = std::make_shared<FakeClock>();
    LoopbackServer server(callbackPath, clock);
    // Far longer than the test takes, so the cap is what closes a connection here and not the idle
    // deadline.
    server.setIdleTimeout(30s);
    server.setMaxConnections(3);
    const quint16 port = server.start();
    auto wait = server.waitForCallback(300);
    std::vector<std::future<RawExchange>> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(startExchange(port, {}, 0ms, 10s));
        // Waiting for each connection to be counted before opening the next fixes their order,
        // which makes silent[0] the oldest for certain.
        ASSERT_TRUE(spinUntil([&] { return server.openConnections() == i + 1; }, 2s));
    }
    // The redirect still gets through, and the oldest connection made room for it.
    const auto reply = exchange(port, {get("/oauth2/callback?code=through&state=s")});
    EXPECT_TRUE(reply.response.startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(QUrlQuery(await(std::move(wait))).queryItemValue(QStringLiteral("code")), QStringLiteral("through"));
    // With three silent connections at a cap of 3, the redirect is the fourth, and the server
    // gives up silent[0] for it. The wait of 2 seconds is much shorter than the 30 second idle
    // timeout, so that can't be the cause.
    const auto oldest = finishExchange(silent[0], 2s);
    EXPECT_TRUE(oldest.closedByServer);
    EXPECT_LE(server.openConnections(), 3);
    server.stop();
    for (size_t i = 1; i < silent.size(); ++i)
        finishExchange(silent[i]);
}
