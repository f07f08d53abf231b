// The Slack sign-in through the relay: the authorize address, the callback
// checks (state first), the token exchange and its replies, and the listener's
// life through time-out, cancel and a newer sign-in.

#include "SlackAuthTestSupport.h"

#include "Services/Slack/SlackError.h"
#include "Support/HTTPError.h"
#include "Support/Log.h"
#include "Support/URLError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>

using namespace QuorvantaTest;

namespace {

const QString relayToken = QStringLiteral("xoxp-relay-token-1");

// Every log entry as one text, to look for what must never be in it.
QString logText(CapturedLog &log)
{
    QString all;
    for (const auto &entry : log.flushed())
        all += QString::fromUtf8(entry.toJSON()) + QLatin1Char('\n');
    return all;
}

} // namespace

TEST_F(SlackAuthFixture, WithoutARelayAddressNothingStarts)
{
    authURL.reset();
    const auto error = authErrorOf(failureOf(makeAuth().signIn()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AuthError::Kind::notConfigured);
    EXPECT_EQ(error->description(), "Slack sign-in isn't available in this build.");
    EXPECT_TRUE(browser->opened.isEmpty());
    EXPECT_FALSE(auth->hasActiveServer());
}

TEST_F(SlackAuthFixture, SignsInThroughTheRelay)
{
    CapturedLog log;
    const QString token = await(makeAuth().signIn());
    EXPECT_EQ(token, relayToken);

    // The browser went to "slack/authorize" with exactly port, then state.
    ASSERT_EQ(browser->opened.size(), 1);
    const QUrl opened = browser->opened.first();
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), relay.baseUrl() + "/slack/authorize");
    const QStringList items = opened.query(QUrl::FullyEncoded).split('&');
    ASSERT_EQ(items.size(), 2);
    const QString port = items[0].mid(5);
    EXPECT_TRUE(items[0].startsWith("port="));
    EXPECT_TRUE(items[1].startsWith("state="));
    const QString state = QUrlQuery(opened).queryItemValue("state", QUrl::FullyDecoded);
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[A-Za-z0-9_-]{22}$").match(state).hasMatch()) << state.toStdString();
    EXPECT_EQ(state.section('.', 0, 0), port);
    ASSERT_EQ(relay.authorizeRequests().size(), 1);

    // The code went to "slack/token" as a JSON object with "code" alone.
    const auto exchanges = relay.http.requests(relay.tokenPath());
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(exchanges.first().method, "POST");
    EXPECT_EQ(exchanges.first().header("Content-Type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(exchanges.first().body).object();
    EXPECT_EQ(body, QJsonObject({{"code", "relay-code-1"}}));

    // The listener is gone, and neither the token nor the code reached the log.
    EXPECT_FALSE(auth->hasActiveServer());
    EXPECT_TRUE(refused(port.toUShort()));
    const QString written = logText(log);
    EXPECT_FALSE(written.contains(relayToken));
    EXPECT_FALSE(written.contains("relay-code-1"));
    EXPECT_FALSE(written.contains(state.section('.', 1)));
}

TEST(SlackAuthAddress, PathComponentsAreAppendedToTheBase)
{
    EXPECT_EQ(SlackAuth::appending(QUrl("https://site.example"), "slack/token"), QUrl("https://site.example/slack/token"));
    EXPECT_EQ(SlackAuth::appending(QUrl("https://site.example/ko/relay"), "slack/authorize"),
              QUrl("https://site.example/ko/relay/slack/authorize"));
    EXPECT_EQ(SlackAuth::appending(QUrl("http://127.0.0.1:8080/a%20b"), "slack/token").toString(QUrl::FullyEncoded),
              "http://127.0.0.1:8080/a%20b/slack/token");
}

TEST(SlackAuthRelayUnderAPath, SignsInThere)
{
    FakeSlackRelay relay(QStringLiteral("/ko/relay"));
    auto browser = std::make_shared<RelayBrowser>();
    auto keyring = std::make_shared<MemorySecretStore>();
    SlackAuth::Options options;
    options.browser = browser;
    options.authURL = [&relay] { return std::optional<QUrl>(QUrl(relay.baseUrl())); };
    SlackAuth auth(options);
    EXPECT_EQ(await(auth.signIn()), relayToken);
    EXPECT_EQ(relay.exchangedCodes(), QList<QString>{"relay-code-1"});
    EXPECT_TRUE(keyring->items.isEmpty());
    HTTP::session().manager()->clearConnectionCache();
}

// What a callback carries, and how the sign-in ends. "{state}" stands for the
// state that was sent.
struct CallbackCase {
    const char *name;
    QByteArray query;
    std::optional<AuthError::Kind> error; // none: the sign-in gives the relay's token
    QString denied; // the code carried by denied
    QList<QString> exchanged; // the codes the relay received
};

TEST_F(SlackAuthFixture, TheCallbackIsCheckedStateFirst)
{
    const QList<CallbackCase> cases = {
        {"no state but a code", "code=relay-code-1", AuthError::Kind::stateMismatch, {}, {}},
        {"no state but an error", "error=access_denied", AuthError::Kind::stateMismatch, {}, {}},
        {"another state with a code", "state=1.x&code=relay-code-1", AuthError::Kind::stateMismatch, {}, {}},
        {"another state with an error", "state={state}x&error=access_denied", AuthError::Kind::stateMismatch, {}, {}},
        {"the state in other case", "state={STATE}&code=relay-code-1", AuthError::Kind::stateMismatch, {}, {}},
        {"a second state item does not count", "state=1.x&state={state}&code=relay-code-1", AuthError::Kind::stateMismatch, {}, {}},
        {"error and code", "state={state}&error=access_denied&code=relay-code-1", AuthError::Kind::denied, "access_denied", {}},
        {"error without a value", "state={state}&error", AuthError::Kind::denied, "", {}},
        {"error with an empty value", "code=relay-code-1&error=&state={state}", AuthError::Kind::denied, "", {}},
        {"no code", "state={state}", AuthError::Kind::missingCode, {}, {}},
        {"blank code", "state={state}&code=%20%0A%09", AuthError::Kind::missingCode, {}, {}},
        {"code twice", "state={state}&code=relay-code-1&code=other", std::nullopt, {}, {"relay-code-1"}},
        {"padded code", "state={state}&code=%20%0Arelay-code-1%0D%0A", std::nullopt, {}, {"relay-code-1"}},
        {"encoded state", "state={encoded}&code=relay-code-1", std::nullopt, {}, {"relay-code-1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSlackRelay fresh; // a relay of its own, so the codes it received belong to this case
        authURL = QUrl(fresh.baseUrl());
        browser->callback = [&c](const QString &state) {
            QByteArray query = c.query;
            query.replace("{state}", state.toUtf8());
            query.replace("{STATE}", state.toUpper().toUtf8());
            query.replace("{encoded}", QUrl::toPercentEncoding(state, {}, "abcdefghijklmnopqrstuvwxyz."));
            return std::optional<QByteArray>(query);
        };
        auto &signIn = makeAuth();
        if (!c.error) {
            EXPECT_EQ(await(signIn.signIn()), relayToken);
        } else {
            const auto error = authErrorOf(failureOf(signIn.signIn()));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), *c.error);
            if (c.error == AuthError::Kind::denied) {
                EXPECT_EQ(error->payload(), c.denied);
            }
        }
        EXPECT_EQ(fresh.exchangedCodes(), c.exchanged);
        EXPECT_FALSE(auth->hasActiveServer());
        auth.reset();
        HTTP::session().manager()->clearConnectionCache();
    }
}

TEST_F(SlackAuthFixture, TheRelaysDenialIsShownInItsOwnWords)
{
    relay.setError(QStringLiteral("access_denied"));
    const auto error = authErrorOf(failureOf(makeAuth().signIn()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AuthError::Kind::denied);
    EXPECT_EQ(error->description(), "Access was denied in the browser.");
    EXPECT_TRUE(relay.exchangedCodes().isEmpty());
}

// --- The token reply ---

struct ReplyCase {
    const char *name;
    int status;
    QByteArray body;
    std::optional<QString> token; // the token given back
    std::optional<QString> slackCode; // else SlackError with this code
    std::optional<int> httpStatus; // else HTTPError with this status
};

TEST(SlackAuthTokenReply, DecidesByOkAndTokenWhateverTheStatus)
{
    const QByteArray page = "<html><body>" + QByteArray(400, 'x') + "</body></html>";
    const QList<ReplyCase> cases = {
        {"token", 200, R"({"ok":true,"access_token":"xoxp-1"})", "xoxp-1", {}, {}},
        {"padded token", 200, R"({"ok":true,"access_token":"  xoxp-1\n"})", "xoxp-1", {}, {}},
        {"other members ignored", 200, R"({"ok":true,"access_token":"xoxp-1","scope":"a","team":{}})", "xoxp-1", {}, {}},
        {"token with status 400", 400, R"({"ok":true,"access_token":"xoxp-1"})", "xoxp-1", {}, {}},
        {"ok without a token", 200, R"({"ok":true})", {}, "unknown_error", {}},
        {"ok without a token but an error", 200, R"({"ok":true,"error":"odd"})", {}, "odd", {}},
        {"blank token", 200, R"({"ok":true,"access_token":" \t "})", {}, "unknown_error", {}},
        {"null token", 200, R"({"ok":true,"access_token":null})", {}, "unknown_error", {}},
        {"not ok", 200, R"({"ok":false,"error":"invalid_code"})", {}, "invalid_code", {}},
        {"not ok without an error", 200, R"({"ok":false})", {}, "unknown_error", {}},
        {"not ok with a token", 200, R"({"ok":false,"access_token":"xoxp-1"})", {}, "unknown_error", {}},
        {"not ok with status 500", 500, R"({"ok":false,"error":"oauth_failed"})", {}, "oauth_failed", {}},
        {"error page", 502, page, {}, {}, 502},
        {"no ok", 200, R"({"access_token":"xoxp-1"})", {}, {}, 200},
        {"ok as text", 200, R"({"ok":"true","access_token":"xoxp-1"})", {}, {}, 200},
        {"ok null", 503, R"({"ok":null})", {}, {}, 503},
        {"not an object", 200, R"([true])", {}, {}, 200},
        {"empty body", 504, "", {}, {}, 504},
        {"token of the wrong type", 200, R"({"ok":true,"access_token":12})", {}, {}, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const QString token = SlackAuth::tokenFrom(c.status, c.body);
            EXPECT_EQ(std::optional<QString>(token), c.token);
        } catch (const SlackError &error) {
            EXPECT_EQ(std::optional<QString>(error.slackCode()), c.slackCode);
        } catch (const HTTPError &error) {
            EXPECT_EQ(std::optional<int>(error.status()), c.httpStatus);
            // The first 300 bytes, with anything that looks like a credential hidden.
            EXPECT_EQ(error.body(), Log::scrub(QString::fromUtf8(c.body.left(300))));
        }
    }
}

TEST(SlackAuthTokenReply, AnUndecodableReplyShowsNoCredential)
{
    const QByteArray body = R"({"access_token":"xoxp-123-secret","okay":1})";
    try {
        SlackAuth::tokenFrom(200, body);
        FAIL() << "no error";
    } catch (const HTTPError &error) {
        EXPECT_FALSE(error.description().contains("xoxp-123-secret")) << error.description().toStdString();
        EXPECT_FALSE(error.body().contains("xoxp-123-secret"));
    }
    // Invalid UTF-8 is replaced, and only the first 300 bytes are kept.
    try {
        SlackAuth::tokenFrom(502, QByteArray("\xff\xfe bad") + QByteArray(500, 'a'));
        FAIL() << "no error";
    } catch (const HTTPError &error) {
        EXPECT_TRUE(error.body().startsWith(QString(QChar::ReplacementCharacter)));
        EXPECT_LE(error.body().size(), 300);
        EXPECT_TRUE(error.body().endsWith("aaaa"));
    }
}

TEST_F(SlackAuthFixture, TheReplyOfTheRelayIsTakenWhateverItsStatus)
{
    relay.setTokenResponse(FakeHttpServer::Response::text("<html>Bad gateway</html>", 502));
    std::exception_ptr error = failureOf(makeAuth().signIn());
    try {
        std::rethrow_exception(error);
    } catch (const HTTPError &e) {
        EXPECT_EQ(e.status(), 502);
        EXPECT_EQ(e.body(), "<html>Bad gateway</html>");
    } catch (...) {
        ADD_FAILURE() << "another error";
    }

    relay.setTokenResponse(FakeHttpServer::Response::json(R"({"ok":true,"access_token":" xoxp-400 "})", 400));
    EXPECT_EQ(await(makeAuth().signIn()), "xoxp-400");

    relay.setTokenResponse(FakeHttpServer::Response::json(R"({"ok":false,"error":"bad_redirect"})", 500));
    error = failureOf(makeAuth().signIn());
    try {
        std::rethrow_exception(error);
    } catch (const SlackError &e) {
        EXPECT_EQ(e.slackCode(), "bad_redirect");
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
}

TEST_F(SlackAuthFixture, ATransportFailureOfTheExchangeComesThroughUnchanged)
{
    // The callback comes straight to the listener; the relay itself is gone.
    browser->callback = [](const QString &state) { return std::optional<QByteArray>("state=" + state.toUtf8() + "&code=c1"); };
    relay.http.stop();
    const std::exception_ptr error = failureOf(makeAuth().signIn());
    try {
        std::rethrow_exception(error);
    } catch (const URLError &) {
    } catch (const std::exception &e) {
        ADD_FAILURE() << "another error: " << e.what();
    }
    EXPECT_FALSE(auth->hasActiveServer());
}

// --- The listener's life ---

TEST_F(SlackAuthFixture, NoCallbackInTimeEndsTheSignIn)
{
    browser->manual = true;
    std::optional<Async::Result<QString>> outcome;
    Async::start<QString>(makeAuth().signIn(), [&](Async::Result<QString> r) { outcome = r; });
    drainEvents();
    ASSERT_TRUE(auth->hasActiveServer());
    const quint16 port = openedPort();
    clock->advance(std::chrono::seconds(299));
    drainEvents();
    EXPECT_FALSE(outcome);
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(authErrorOf(outcome->error)->kind(), AuthError::Kind::timedOut);
    EXPECT_FALSE(auth->hasActiveServer());
    EXPECT_TRUE(refused(port));
}

TEST_F(SlackAuthFixture, CancelWhileStartingEndsTheSignIn)
{
    // The listener is up and the browser is being opened when the user cancels.
    browser->onOpen = [this] { auth->cancel(); };
    const auto error = authErrorOf(failureOf(makeAuth().signIn()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AuthError::Kind::cancelled);
    EXPECT_EQ(error->description(), "Sign-in was cancelled.");
    EXPECT_FALSE(auth->hasActiveServer());
    EXPECT_TRUE(refused(openedPort()));
    // The relay's redirect, arriving late, reaches nobody and nothing is exchanged.
    for (auto &exchange : browser->exchanges)
        finishExchange(exchange);
    EXPECT_TRUE(relay.exchangedCodes().isEmpty());
}

TEST_F(SlackAuthFixture, CancelWhileWaitingEndsTheSignIn)
{
    browser->manual = true;
    std::optional<Async::Result<QString>> outcome;
    Async::start<QString>(makeAuth().signIn(), [&](Async::Result<QString> r) { outcome = r; });
    drainEvents();
    ASSERT_FALSE(outcome);
    auth->cancel();
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(authErrorOf(outcome->error)->kind(), AuthError::Kind::cancelled);
    EXPECT_FALSE(auth->hasActiveServer());
    EXPECT_TRUE(refused(openedPort()));
    auth->cancel(); // nothing left to cancel
}

TEST_F(SlackAuthFixture, CancelAfterTheCallbackLetsTheSignInFinish)
{
    relay.setTokenDelay(300);
    std::optional<Async::Result<QString>> outcome;
    Async::start<QString>(makeAuth().signIn(), [&](Async::Result<QString> r) { outcome = r; });
    ASSERT_TRUE(spinUntil([&] { return !relay.exchangedCodes().isEmpty(); }));
    auth->cancel();
    EXPECT_FALSE(auth->hasActiveServer());
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    EXPECT_EQ(*outcome->value, relayToken);
    EXPECT_TRUE(refused(openedPort()));
}

TEST_F(SlackAuthFixture, ANewerSignInSupersedesTheOlder)
{
    browser->manual = true;
    auto &slack = makeAuth();
    std::optional<Async::Result<QString>> first;
    std::optional<Async::Result<QString>> second;
    Async::start<QString>(slack.signIn(), [&](Async::Result<QString> r) { first = r; });
    drainEvents();
    Async::start<QString>(slack.signIn(), [&](Async::Result<QString> r) { second = r; });
    ASSERT_TRUE(spinUntil([&] { return first.has_value(); }));
    EXPECT_EQ(authErrorOf(first->error)->kind(), AuthError::Kind::cancelled);
    ASSERT_EQ(browser->opened.size(), 2);
    EXPECT_TRUE(refused(RelayBrowser::portOf(browser->opened[0])));

    // The older one's clean-up left the newer listener in place.
    EXPECT_TRUE(slack.hasActiveServer());
    EXPECT_FALSE(second);
    const QString state = QUrlQuery(browser->opened[1]).queryItemValue("state", QUrl::FullyDecoded);
    auto exchange = RelayBrowser::sendCallback(browser->opened[1], "state=" + state.toUtf8() + "&code=relay-code-1");
    ASSERT_TRUE(spinUntil([&] { return second.has_value(); }));
    ASSERT_TRUE(second->ok());
    EXPECT_EQ(*second->value, relayToken);
    EXPECT_TRUE(finishExchange(exchange).response.startsWith("HTTP/1.1 200"));
    EXPECT_FALSE(slack.hasActiveServer());
}

TEST_F(SlackAuthFixture, TheListenerSurvivesGarbageIdleAndOversizedConnections)
{
    browser->manual = true;
    std::optional<Async::Result<QString>> outcome;
    Async::start<QString>(makeAuth().signIn(), [&](Async::Result<QString> r) { outcome = r; });
    drainEvents();
    const quint16 port = openedPort();
    const QString state = QUrlQuery(browser->opened.first()).queryItemValue("state", QUrl::FullyDecoded);

    auto idle = startExchange(port, {}, std::chrono::milliseconds(0), std::chrono::milliseconds(300));
    auto garbage = startExchange(port, {QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)});
    auto oversized = startExchange(port, {"GET /slack/callback?state=" + state.toUtf8() + "&code=big&pad=" + QByteArray(40000, 'a') +
                                          " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
    auto otherPath = startExchange(port, {closingGet("/favicon.ico")});
    auto post = startExchange(port, {"POST /slack/callback?state=" + state.toUtf8() + "&code=posted HTTP/1.1\r\nHost: x\r\n"
                                     "Content-Length: 0\r\nConnection: close\r\n\r\n"});
    EXPECT_TRUE(finishExchange(otherPath).response.startsWith("HTTP/1.1 404"));
    finishExchange(garbage);
    finishExchange(oversized);
    finishExchange(post);
    finishExchange(idle);
    drainEvents();
    EXPECT_FALSE(outcome) << "a stray connection ended the wait";
    EXPECT_TRUE(relay.exchangedCodes().isEmpty());

    auto callback = RelayBrowser::sendCallback(browser->opened.first(), "state=" + state.toUtf8() + "&code=relay-code-1");
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    EXPECT_EQ(relay.exchangedCodes(), QList<QString>{"relay-code-1"});
    EXPECT_TRUE(finishExchange(callback).response.startsWith("HTTP/1.1 200"));
}

TEST_F(SlackAuthFixture, TheListenerIsOnTheLoopbackAddressOnly)
{
    browser->manual = true;
    std::optional<Async::Result<QString>> outcome;
    Async::start<QString>(makeAuth().signIn(), [&](Async::Result<QString> r) { outcome = r; });
    drainEvents();
    const quint16 port = openedPort();
    ASSERT_FALSE(refused(port));

    // Neither the IPv6 loopback nor any other address of the machine answers.
    QList<QHostAddress> others{QHostAddress(QHostAddress::LocalHostIPv6)};
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            others.append(address);
    }
    for (const QHostAddress &address : others) {
        QTcpSocket socket;
        socket.connectToHost(address, port);
        EXPECT_FALSE(socket.waitForConnected(1000)) << address.toString().toStdString();
    }
    auth->cancel();
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
}
