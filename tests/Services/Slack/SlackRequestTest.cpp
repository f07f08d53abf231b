#include "SlackTestSupport.h"

#include "Services/Slack/SlackService.h"
#include "Support/DecodingError.h"
#include "Support/HTTPError.h"
#include "Support/Log.h"
#include "Support/URLError.h"

#include <QTimer>

#include "testkit/CapturingReporter.h"

#include <gtest/gtest.h>

using QuorvantaTest::await;
using QuorvantaTest::CapturedLog;
using QuorvantaTest::FakeSlackServer;
using namespace SlackTest;

namespace {

std::vector<Log::Entry> apiErrors(CapturedLog &log)
{
    std::vector<Log::Entry> out;
    for (const auto &entry : log.flushed())
        if (entry.event == QLatin1String("api.error"))
            out.push_back(entry);
    return out;
}

} // namespace

TEST(SlackRequest, GetWithoutParametersAsksForTheBareMethodPath)
{
    FakeSlackServer slack;
    slack.on("auth.test", FakeSlackServer::ok({{"team", "Acme"}, {"user", "kim"}, {"extra", QJsonObject{{"a", 1}}}}));
    const auto owner = await(SlackService(token, slack.baseUrl()).authTest());
    EXPECT_EQ(owner.team, QStringLiteral("Acme"));
    EXPECT_EQ(owner.user, QStringLiteral("kim"));

    const auto requests = slack.requests("auth.test");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, QStringLiteral("GET"));
    EXPECT_TRUE(requests[0].query.isEmpty());
    EXPECT_TRUE(requests[0].body.isEmpty());
    EXPECT_EQ(requests[0].header("Authorization"), QStringLiteral("Bearer ") + token);
    EXPECT_EQ(slack.violations(), QStringList());
}

TEST(SlackRequest, JsonBodyIsPostedAndParametersAreNotSent)
{
    FakeSlackServer slack;
    slack.on("conversations.open", FakeSlackServer::ok({{"channel", QJsonObject{{"id", "D42"}}}}));
    const HTTP::Pairs ignored{{"a", "b"}};
    const std::optional<QJsonObject> body = QJsonObject{{"users", "U1,U2"}, {"flag", false}};
    const auto answer = await(SlackService::callWithResponse<Slack::OpenResponse>(
        SlackService(token, slack.baseUrl()), "conversations.open", ignored, body));
    EXPECT_EQ(answer.first.channel->id, QStringLiteral("D42"));

    const auto request = slack.requests("conversations.open").value(0);
    EXPECT_EQ(request.method, QStringLiteral("POST"));
    EXPECT_TRUE(request.query.isEmpty());
    EXPECT_EQ(FakeSlackServer::jsonBody(request), (QJsonObject{{"users", "U1,U2"}, {"flag", false}}));
    EXPECT_TRUE(FakeSlackServer::jsonBody(request).value("flag").isBool());
    EXPECT_EQ(slack.violations(), QStringList());
}

TEST(SlackRequest, QueryPairsKeepOrderAndArePercentEncoded)
{
    FakeSlackServer slack;
    slack.on("users.lookupByEmail", FakeSlackServer::error("users_not_found"));
    const auto person = await(SlackService(token, slack.baseUrl()).person("kim+x@example.com"));
    EXPECT_FALSE(person);
    EXPECT_EQ(slack.requests("users.lookupByEmail").value(0).query, QStringLiteral("email=kim%2Bx%40example.com"));
}

TEST(SlackRequest, SlackFailuresBecomeErrorsWithTextsLogAndDeadTokenNotice)
{
    struct Case {
        const char *name;
        FakeSlackServer::Response answer;
        QString code;
        QString text;
        bool dead;
        std::optional<QString> retryAfter;
    };
    const QString invalid = QStringLiteral("Slack token is invalid or revoked. Reconnect Slack in Settings.");
    const Case cases[] = {
        {"429 with Retry-After", FakeSlackServer::rateLimited(QStringLiteral("30")), "ratelimited",
         "Slack rate limit reached. Try again in a minute.", false, QStringLiteral("30")},
        {"429 without Retry-After", FakeSlackServer::rateLimited(), "ratelimited",
         "Slack rate limit reached. Try again in a minute.", false, std::nullopt},
        {"ok false ratelimited", FakeSlackServer::error("ratelimited"), "ratelimited",
         "Slack rate limit reached. Try again in a minute.", false, std::nullopt},
        {"ok false without code", FakeSlackServer::Response::json(R"({"ok":false})"), "unknown_error", "Slack error: unknown_error",
         false, std::nullopt},
        {"token revoked", FakeSlackServer::error("token_revoked"), "token_revoked", invalid, true, std::nullopt},
        {"invalid auth", FakeSlackServer::error("invalid_auth"), "invalid_auth", invalid, true, std::nullopt},
        {"token expired", FakeSlackServer::error("token_expired"), "token_expired", invalid, true, std::nullopt},
        {"account inactive", FakeSlackServer::error("account_inactive"), "account_inactive", invalid, true, std::nullopt},
        {"missing scope", FakeSlackServer::error("missing_scope"), "missing_scope",
         "Slack needs a new permission. Reconnect Slack in Settings → Accounts.", false, std::nullopt},
        {"not allowed token type", FakeSlackServer::error("not_allowed_token_type"), "not_allowed_token_type",
         "Slack needs a new permission. Reconnect Slack in Settings → Accounts.", false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSlackServer slack;
        slack.on("auth.test", c.answer);
        CapturedLog log;
        TokenDeaths deaths;
        const auto error = errorOf(SlackService(token, slack.baseUrl()).authTest());
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const SlackError &e) {
            EXPECT_EQ(e.slackCode(), c.code);
            EXPECT_EQ(e.description(), c.text);
            EXPECT_EQ(Log::describe(error).value("slack.code").toString(), c.code);
        } catch (...) {
            ADD_FAILURE() << "not a SlackError";
        }
        EXPECT_EQ(slack.count("auth.test"), 1); // never repeated

        const auto entries = apiErrors(log);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, Log::Level::warning);
        EXPECT_EQ(entries[0].cat, Log::Category::slack);
        EXPECT_FALSE(entries[0].msg);
        QMap<QString, QString> expected{{"method", "auth.test"}, {"slack.code", c.code}};
        if (c.retryAfter)
            expected.insert("retry_after", *c.retryAfter);
        auto fields = entries[0].fields.value_or(QMap<QString, QString>());
        fields.remove("op");
        EXPECT_EQ(fields, expected);

        if (c.dead) {
            ASSERT_EQ(deaths.deaths().size(), 1u);
            EXPECT_EQ(deaths.deaths()[0].code, c.code);
            EXPECT_EQ(deaths.deaths()[0].tokenRef, Log::ref(token));
        } else {
            EXPECT_TRUE(deaths.deaths().empty());
        }
    }
}

TEST(SlackRequest, OtherStatusesAndUndecodableAnswersAreNotSlackErrors)
{
    struct Case {
        const char *name;
        FakeSlackServer::Response answer;
        bool http;
    };
    const Case cases[] = {
        {"500 with a dead-token body", FakeSlackServer::Response::json(R"({"ok":false,"error":"token_revoked"})", 500), true},
        {"401", FakeSlackServer::Response::text("nope", 401), true},
        {"empty body", FakeSlackServer::Response::text("", 200), false},
        {"not JSON", FakeSlackServer::Response::text("<html>", 200), false},
        {"no ok", FakeSlackServer::Response::json(R"({"error":"token_revoked"})"), false},
        {"ok not Boolean", FakeSlackServer::Response::json(R"({"ok":"false","error":"token_revoked"})"), false},
        {"field of the wrong type", FakeSlackServer::Response::json(R"({"ok":true,"team":7})"), false},
        {"an array", FakeSlackServer::Response::json(R"([{"ok":true}])"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSlackServer slack;
        slack.on("auth.test", c.answer);
        CapturedLog log;
        TokenDeaths deaths;
        const auto error = errorOf(SlackService(token, slack.baseUrl()).authTest());
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const HTTPError &e) {
            EXPECT_TRUE(c.http);
            EXPECT_EQ(e.status(), c.answer.status);
            EXPECT_EQ(e.body(), QString::fromUtf8(c.answer.body));
        } catch (const DecodingError &) {
            EXPECT_FALSE(c.http);
        } catch (...) {
            ADD_FAILURE() << "unexpected error " << Log::message(error).toStdString();
        }
        EXPECT_TRUE(apiErrors(log).empty());
        EXPECT_TRUE(deaths.deaths().empty());
    }
}

TEST(SlackRequest, TransportFailurePassesThroughUnchanged)
{
    QString base;
    {
        FakeSlackServer gone;
        base = gone.baseUrl();
    }
    CapturedLog log;
    const auto error = errorOf(SlackService(token, base).authTest());
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), URLError);
    EXPECT_TRUE(apiErrors(log).empty());
}

TEST(SlackRequest, TheTokenNeverReachesTheLog)
{
    FakeSlackServer slack;
    slack.on("auth.test", FakeSlackServer::Response::json(QByteArray("{\"ok\":false,\"error\":\"token_revoked\",\"echo\":\"")
                                                    + token.toUtf8() + "\"}",
                                                400));
    slack.on("users.profile.get", FakeSlackServer::error("invalid_auth"));
    CapturedLog log;
    errorOf(SlackService(token, slack.baseUrl()).authTest());
    await(SlackService(token, slack.baseUrl()).profile());
    const auto entries = log.flushed();
    EXPECT_FALSE(entries.empty());
    for (const auto &entry : entries)
        EXPECT_FALSE(entry.toJSON().contains(token.toUtf8())) << entry.toJSON().toStdString();
}

TEST(SlackRequest, CancellationAbortsTheRequest)
{
    FakeSlackServer slack;
    auto slow = FakeSlackServer::ok({{"team", "Acme"}});
    slow.delayMs = 800;
    slack.on("auth.test", slow);
    Async::CancelToken cancel;
    auto task = SlackService(token, slack.baseUrl()).authTest(Async::Context(cancel));
    QTimer::singleShot(50, [cancel] { cancel.cancel(); });
    EXPECT_THROW(await(std::move(task), std::chrono::seconds(2)), CancellationError);
}
