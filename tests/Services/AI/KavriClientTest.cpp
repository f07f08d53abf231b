/*
 * Runs KavriClient against a fake server and checks both the requests it sends and what it makes
 * of the answers. A test that needs the network builds an AITestRig, which holds server, session
 * and client, queues the answers, awaits ask() and then reads the recorded chats from rig.server.
 * Expected failures are caught by type through thrown. Where log entries matter, CapturedLog is
 * created before the request and flushed before its entries are read. The settings, requestBody,
 * errorFor and clean are tested by direct calls.
 */
#include "Services/AI/KavriClient.h"

#include "Auth/AuthError.h"
#include "Support/AppSettings.h"
#include "Support/OAuthConfig.h"
#include "Support/URLError.h"
#include "Support/UserDefaults.h"

#include "testkit/AITestRig.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/Thrown.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

using QuorvantaTest::AITestRig;
using QuorvantaTest::await;
using QuorvantaTest::CapturedLog;
using QuorvantaTest::FakeAIServer;
using QuorvantaTest::FakeHttpServer;
using QuorvantaTest::thrown;

namespace {

// The prompt texts, the limit of 1024 and the temperature 0.3 are what RequestShape expects to
// find in the body. The client is taken by reference, so keep it alive until the task has been
// awaited.
QCoro::Task<QString> ask(const KavriClient &client, bool raw = false, Async::Context context = {})
{
    return client.complete("You write prep notes.", "Meeting: Budget review", 1024, 0.3, raw, std::move(context));
}

// Restores the two settings the client reads.
struct SettingsGuard {
    // Removes both keys from the shared store. Doing it in a destructor also covers the early
    // return of a failed ASSERT.
    ~SettingsGuard()
    {
        UserDefaults::shared().remove(OAuthConfig::aiProxyURLKey);
        UserDefaults::shared().remove(AppSettings::Key::kavriModel);
    }
};

} // namespace

TEST(KavriClient, FromSettings)
{
    SettingsGuard guard;
    UserDefaults &store = UserDefaults::shared();
    // Without a proxy address there is no client at all, whatever the model setting says.
    store.remove(OAuthConfig::aiProxyURLKey);
    EXPECT_FALSE(KavriClient::fromSettings(store).has_value());

    // The trailing slash must not be doubled when "v1" is appended.
    store.set(OAuthConfig::aiProxyURLKey, "https://ai.example.test/");
    struct Case {
        std::optional<QString> stored;
        QString model;
    };
    // The stored name is trimmed before it is matched. A name that isn't recognised, a blank one
    // and a missing one all end up as kavri-mini4.
    for (const Case &c : {Case{" \tkavri-pro4\n", "kavri-pro4"}, Case{"kavri-mini4", "kavri-mini4"},
                          Case{"other-model", "kavri-mini4"}, Case{"   ", "kavri-mini4"}, Case{std::nullopt, "kavri-mini4"}}) {
        SCOPED_TRACE(c.stored.value_or("(absent)").toStdString());
        // The store keeps the previous row's value, so the row without one has to remove the key.
        if (c.stored)
            store.set(AppSettings::Key::kavriModel, *c.stored);
        else
            store.remove(AppSettings::Key::kavriModel);
        const auto client = KavriClient::fromSettings(store);
        ASSERT_TRUE(client.has_value());
        EXPECT_EQ(client->model(), c.model);
        EXPECT_EQ(client->baseURL().toString(), "https://ai.example.test/v1");
        // The client carries no key of its own here; its bearer comes from the token provider.
        EXPECT_TRUE(client->apiKey().isEmpty());
        EXPECT_TRUE(client->hasTokenProvider());
    }
}

TEST(KavriClient, RequestShape)
{
    AITestRig rig;
    rig.server.queueAnswer("Note.");
    EXPECT_EQ(await(ask(rig.client)), "Note.");

    const auto call = rig.server.lastChat();
    EXPECT_EQ(call.request.method, "POST");
    EXPECT_EQ(call.request.path, "/v1/chat/completions");
    EXPECT_EQ(call.bearer, "session-1");
    EXPECT_EQ(call.request.header("Content-Type"), "application/json");
    // The id of a request is one to seven digits or lower-case letters.
    EXPECT_TRUE(QRegularExpression("^[0-9a-z]{1,7}$").match(call.requestID).hasMatch()) << call.requestID.toStdString();
    const QStringList keys = call.body.keys();
    // Compared as a set, because QJsonObject sorts its keys and so can't show the order in which
    // they were sent. The raw bytes below do that.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{"model", "messages", "temperature", "stream", "max_tokens"}));
    EXPECT_EQ(call.model, "kavri-mini4");
    EXPECT_EQ(call.roles, (QStringList{"system", "user"}));
    EXPECT_EQ(call.system, "You write prep notes.");
    EXPECT_EQ(call.user, "Meeting: Budget review");
    EXPECT_DOUBLE_EQ(call.temperature, 0.3);
    EXPECT_EQ(call.maxTokens, 1024);
    EXPECT_EQ(call.stream, false);

    // The keys in the documented order, the texts unchanged.
    EXPECT_EQ(KavriClient::requestBody("kavri-pro4", "s \"q\"\n", "유저", 0, 200),
              QByteArray(R"({"model":"kavri-pro4","messages":[{"role":"system","content":"s \"q\"\n"},)"
                         R"({"role":"user","content":"유저"}],"temperature":0,"stream":false,"max_tokens":200})"));

    // With an operation id, the request id starts with it.
    rig.server.queueAnswer("Again.");
    // The operation id is followed by a dot and the usual short id.
    await(ask(rig.client, false, Async::Context(Async::CancelToken(), QStringLiteral("prep-42"))));
    EXPECT_TRUE(QRegularExpression("^prep-42\\.[0-9a-z]{1,7}$").match(rig.server.lastChat().requestID).hasMatch())
        << rig.server.lastChat().requestID.toStdString();
}

TEST(KavriClient, RefusedRequests)
{
    // message is what the server said, description what the error reports. For 429 the description
    // is the message itself, or a fixed text if that is empty; the other statuses here put the
    // status in front.
    struct Case {
        const char *name;
        FakeHttpServer::Response answer;
        qint64 status;
        QString message;
        QString description;
    };
    // Longer than the limit: only the first 300 bytes of a body become the message.
    const QByteArray longBody(1000, 'x');
    // An envelope's message is used even when it is empty. If there is no such message, as in "{}"
    // or where "error" is plain text, the body takes its place.
    const Case cases[] = {
        {"500 envelope", FakeAIServer::error(500, "Upstream failed."), 500, "Upstream failed.",
         "Kavri API error (500): Upstream failed."},
        {"500 plain text", FakeHttpServer::Response::text(longBody, 500), 500, QString(300, 'x'),
         "Kavri API error (500): " + QString(300, 'x')},
        {"500 empty envelope message", FakeAIServer::error(500, ""), 500, "", "Kavri API error (500): "},
        {"502 error not an object", FakeHttpServer::Response::json(R"({"error":"bad gateway"})", 502), 502,
         R"({"error":"bad gateway"})", R"(Kavri API error (502): {"error":"bad gateway"})"},
        {"429 empty body", FakeHttpServer::Response::text("", 429), 429, "",
         "Vextara rate limit or quota reached. Try again shortly."},
        {"429 envelope without a message: the body is the message", FakeHttpServer::Response::json("{}", 429), 429, "{}",
         "{}"},
        {"429 empty message", FakeAIServer::error(429, ""), 429, "",
         "Vextara rate limit or quota reached. Try again shortly."},
        {"429 with a message", FakeAIServer::error(429, "Daily quota used."), 429, "Daily quota used.",
         "Daily quota used."},
        {"400", FakeAIServer::error(400, "max_tokens too large"), 400, "max_tokens too large",
         "Kavri API error (400): max_tokens too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AITestRig rig;
        // Has to exist before the request, or the refusal would be logged without being captured.
        CapturedLog log;
        rig.server.queueChat(c.answer);
        const auto error = thrown<KavriError>([&] { await(ask(rig.client)); });
        EXPECT_EQ(error.kind(), KavriError::Kind::http);
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.description(), c.description);
        // None of these statuses leads to a second attempt.
        EXPECT_EQ(rig.server.chatCount(), 1);
        log.flushed();
        // The HTTP layer logs the refusal with its request id.
        const auto entries = log.withEvent("response.error");
        // ASSERT, not EXPECT, since the next lines index the first entry.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, Log::Level::warning);
        EXPECT_EQ(entries[0].fields->value("request_id"), rig.server.lastChat().requestID);
    }

    // A body cut inside a character ends with the replacement character.
    const QByteArray korean = QString(150, QChar(0xD55C)).toUtf8(); // 3 bytes each
    // 150 characters are 450 bytes. The cut at 300 falls between characters and leaves exactly
    // 100.
    EXPECT_EQ(KavriClient::errorFor(500, korean).message(), QString(100, QChar(0xD55C)));
    // 299 + 3 = 302 bytes: the cut at 300 keeps one byte of the last character, which decodes to a
    // single U+FFFD.
    const QByteArray cut = QByteArray(299, 'a') + QString(QChar(0xD55C)).toUtf8();
    EXPECT_EQ(KavriClient::errorFor(500, cut).message(), QString(299, 'a') + QChar(0xFFFD));
}

TEST(KavriClient, RetriesOnceAfterUnauthorized)
{
    {
        SCOPED_TRACE("401 then success");
        AITestRig rig;
        CapturedLog log;
        // Starts the session up front, so that the client still holds it when the server revokes
        // it.
        EXPECT_EQ(await(rig.session.bearer()), "session-1");
        rig.server.revoke("session-1");
        // The refused first request does not use up the queued answer; the retry receives it.
        rig.server.queueAnswer("Second answer.");
        EXPECT_EQ(await(ask(rig.client)), "Second answer.");
        const auto chats = rig.server.chats();
        ASSERT_EQ(chats.size(), 2);
        EXPECT_EQ(chats[0].bearer, "session-1");
        EXPECT_EQ(chats[1].bearer, "session-2");
        // A retry is a request of its own with a new id, so the log can tell the two attempts
        // apart.
        EXPECT_NE(chats[0].requestID, chats[1].requestID);
        EXPECT_EQ(rig.server.sessionsGranted(), 2);
        log.flushed();
        const auto retries = log.withEvent("auth.retry");
        ASSERT_EQ(retries.size(), 1u);
        EXPECT_EQ(retries[0].level, Log::Level::notice);
        EXPECT_EQ(retries[0].cat, Log::Category::kavri);
    }
    {
        SCOPED_TRACE("401 twice");
        AITestRig rig;
        // Two refusals are queued because the first one triggers the retry. The second is final,
        // and its own text gives way to a fixed description.
        rig.server.queueChat(FakeAIServer::error(401, "no"));
        rig.server.queueChat(FakeAIServer::error(401, "still no"));
        const auto error = thrown<KavriError>([&] { await(ask(rig.client)); });
        EXPECT_EQ(error.status(), 401);
        EXPECT_EQ(error.description(), "Quorvanta AI sign-in expired. Try again.");
        EXPECT_EQ(rig.server.chatCount(), 2);
    }
    {
        SCOPED_TRACE("fixed key: no retry");
        AITestRig rig;
        // Lets the server accept a bearer that isn't one of its sessions.
        rig.server.setRequireSession(false);
        rig.server.queueChat(FakeAIServer::error(401, "bad key"));
        bool refusedCalled = false;
        // A fixed key can't be renewed, so a 401 ends the call after one request and the callback
        // for refused tokens isn't called.
        const KavriClient keyed("fixed-key", "kavri-mini4", ManagedAI::endpoint(rig.server.address(), "v1"), {},
                                [&](const QString &) { refusedCalled = true; });
        EXPECT_EQ(thrown<KavriError>([&] { await(ask(keyed)); }).status(), 401);
        EXPECT_EQ(rig.server.chatCount(), 1);
        EXPECT_EQ(rig.server.lastChat().bearer, "fixed-key");
        EXPECT_FALSE(refusedCalled);
    }
}

// Many requests of one expired session are refused together: their retries
// share one new session instead of cancelling each other's session starts.
TEST(KavriClient, ConcurrentRetriesShareOneNewSession)
{
    AITestRig rig;
    // All ten calls below must begin with this session for their refusals to coincide.
    EXPECT_EQ(await(rig.session.bearer()), "session-1");
    rig.server.revoke("session-1");
    // A slow start keeps it running while the other refusals arrive.
    rig.server.setSessionDelay(200);

    std::vector<QCoro::Task<QString>> calls;
    // A QCoro task starts running when it is called, so all ten are under way before the first is
    // awaited.
    for (int i = 0; i < 10; ++i)
        calls.push_back(ask(rig.client));
    // allSettled gives one result for each call, so a failure is reported with its own error and
    // doesn't hide the others.
    const auto results = await(Async::allSettled<QString>(std::move(calls)), std::chrono::seconds(30));
    for (const auto &result : results) {
        ASSERT_TRUE(result.ok()) << Log::message(result.error).toStdString();
        // The answer the server gives when nothing has been queued.
        EXPECT_EQ(*result.value, "Fake answer.");
    }
    // The first session and the shared one. Counting the requests for sessions as well shows that
    // no further start was sent and then dropped.
    EXPECT_EQ(rig.server.sessionsGranted(), 2);
    EXPECT_EQ(rig.server.http().count(FakeAIServer::sessionPath), 2);
    int refused = 0;
    for (const auto &call : rig.server.chats())
        refused += call.bearer == "session-1" ? 1 : 0;
    EXPECT_EQ(refused, 10);
    // Ten refused requests and ten retries.
    EXPECT_EQ(rig.server.chatCount(), 20);
}

TEST(KavriClient, ShapingTheAnswer)
{
    // The reasoning block spans two lines, so removing it has to work across line breaks.
    const QString answer = "<think>plan\nthe note</think>\n\n**Budget review**\n- Numbers are final\n- Ask about Q3";
    struct Case {
        const char *name;
        QString content;
        bool raw;
        QString expected;
    };
    // Both modes drop closed think blocks and trim the ends; only prose mode also strips markup
    // and joins lines with spaces. A block ends at the nearest closing tag, otherwise "keep" would
    // vanish with its neighbours. A hyphen is a bullet only before a space, so "-5" stays, and
    // U+2028 doesn't begin a new line, so the hyphen after it stays too.
    const Case cases[] = {
        {"prose", answer, false, "Budget review Numbers are final Ask about Q3"},
        {"raw", answer, true, "**Budget review**\n- Numbers are final\n- Ask about Q3"},
        {"raw JSON kept", "<think>x</think> {\"a\": [1,\n2]} ", true, "{\"a\": [1,\n2]}"},
        {"unclosed think kept", "<think>half an idea", false, "<think>half an idea"},
        {"two blocks, nearest close", "<think>a</think>keep<think>b</think> this", false, "keep this"},
        {"hyphen before a digit", "-5 degrees\n1. First\nA * inside", false, "-5 degrees 1. First A * inside"},
        {"headings and bullets", "## Title\n* star item\n\u2022 dot item\n  - indented", false,
         "Title star item dot item indented"},
        {"unicode line separator", "intro\u2028- item", false, "intro\u2028item"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AITestRig rig;
        rig.server.queueAnswer(c.content);
        EXPECT_EQ(await(ask(rig.client, c.raw)), c.expected);
    }
}

TEST(KavriClient, UnreadableOrEmptyAnswers)
{
    struct Case {
        const char *name;
        QByteArray body;
        bool empty; // KavriError::emptyResponse, else a decoding failure
    };
    // An answer that has the right shape but no text left is empty; one with the wrong shape fails
    // to decode. Every choice is decoded, so a second one without "message" fails the answer
    // although the first is good.
    const Case cases[] = {
        {"only a reasoning block", FakeAIServer::chatBody("<think>all of it</think>"), true},
        {"only white space", FakeAIServer::chatBody(" \n\t "), true},
        {"no content", FakeAIServer::chatBody(std::nullopt), true},
        {"null content", R"({"choices":[{"message":{"content":null}}]})", true},
        {"empty choices", R"({"choices":[]})", true},
        {"not JSON", "<html>busy</html>", false},
        {"no choices", R"({"id":"x"})", false},
        {"choice without message", R"({"choices":[{"message":{"content":"a"}},{"index":1}]})", false},
        {"content not text", R"({"choices":[{"message":{"content":5}}]})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AITestRig rig;
        CapturedLog log;
        rig.server.queueChat(FakeHttpServer::Response::json(c.body));
        if (c.empty)
            EXPECT_EQ(thrown<KavriError>([&] { await(ask(rig.client)); }).kind(), KavriError::Kind::emptyResponse);
        else
            thrown<DecodingError>([&] { await(ask(rig.client)); });
        // An unusable answer is not asked for again.
        EXPECT_EQ(rig.server.chatCount(), 1);
        // The HTTP layer logs the answer with the request's id.
        log.flushed();
        // Matching by request id keeps responses to other requests out of the count.
        int logged = 0;
        for (const auto &entry : log.withEvent("response"))
            logged += entry.fields->value("request_id") == rig.server.lastChat().requestID ? 1 : 0;
        EXPECT_EQ(logged, 1);
    }
    // The first choice's text counts.
    AITestRig rig;
    // A message without content is allowed, unlike a choice without a message, so the second
    // choice does no harm here.
    rig.server.queueChat(FakeHttpServer::Response::json(R"({"choices":[{"message":{"content":"one"}},{"message":{}}]})"));
    EXPECT_EQ(await(ask(rig.client)), "one");
}

TEST(KavriClient, FailuresBeforeAndDuringTheRequest)
{
    {
        SCOPED_TRACE("token provider fails");
        AITestRig rig;
        // The provider's error reaches the caller with its own type, not wrapped in a KavriError,
        // and no chat is sent.
        rig.idTokens.failWith = std::make_exception_ptr(AuthError(AuthError::Kind::notSignedIn));
        EXPECT_EQ(thrown<AuthError>([&] { await(ask(rig.client)); }).kind(), AuthError::Kind::notSignedIn);
        EXPECT_EQ(rig.server.chatCount(), 0);
    }
    {
        SCOPED_TRACE("dropped connection");
        AITestRig rig;
        rig.server.queueChat(FakeHttpServer::Response::dropped());
        // A lost connection surfaces as URLError and isn't retried.
        thrown<URLError>([&] { await(ask(rig.client)); });
        EXPECT_EQ(rig.server.chatCount(), 1);
    }
    {
        SCOPED_TRACE("a slow server never holds the caller or the main thread");
        AITestRig rig;
        // The answer would take 1000 ms and the cancel comes after 100, so ending within 800
        // proves that the cancel ended the call.
        rig.server.setChatDelay(1000);
        Async::CancelToken token;
        // The timer can fire only while the event loop runs. About ten ticks fit into the 100 ms
        // before the cancel; asking for more than three leaves room on a busy machine.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ticks += 1; });
        ticker.start(10);
        // The lambda holds a copy of the token. Copies share their state, so cancelling this one
        // reaches the context given to ask().
        QTimer::singleShot(100, [token] { token.cancel(); });
        QElapsedTimer elapsed;
        elapsed.start();
        thrown<CancellationError>([&] { await(ask(rig.client, false, Async::Context(token))); });
        EXPECT_LT(elapsed.elapsed(), 800);
        EXPECT_GT(ticks, 3);
    }
}

TEST(KavriClient, Clean)
{
    // Lines are trimmed, blank ones are dropped and the rest are joined with one space.
    EXPECT_EQ(KavriClient::clean("  a\n\n\n   b  "), "a b");
    // Only double asterisks are markup; single ones stay.
    EXPECT_EQ(KavriClient::clean("**bold** and *one*"), "bold and *one*");
    // A "#" marks a heading only when a space follows it.
    EXPECT_EQ(KavriClient::clean("#hashtag\n# Heading"), "#hashtag Heading");
    // Nothing is put in place of the block, so the text on both sides closes up.
    EXPECT_EQ(KavriClient::clean("x<think>\n</think>y"), "xy");
    EXPECT_EQ(KavriClient::clean(""), "");
}
