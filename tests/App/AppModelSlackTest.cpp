#include "AppModelFixture.h"

#include "Services/Slack/SlackAuthTestSupport.h"
#include "Services/Slack/SlackError.h"
#include "Services/Slack/SlackTokenNotifier.h"
#include "Support/Log.h"
#include "testkit/FakeSlackServer.h"

#include <QJsonDocument>

using namespace AppTest;

namespace {

const QString relayToken = QStringLiteral("xoxp-relay-token-1");
const QString oldToken = QStringLiteral("xoxp-old-token");

// The model with the real Slack sign-in against the fake relay and the real
// Web API client against the fake Slack server.
class SlackConnection : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        SlackAuth::Options options;
        options.browser = browser;
        options.clock = authClock;
        options.authURL = [this] { return std::optional<QUrl>(QUrl(relay.baseUrl())); };
        auth = std::make_unique<SlackAuth>(options);
        api.on("auth.test", FakeSlackServer::ok({{"team", "Acme"}, {"user", "min"}}));
        api.on("users.profile.get",
               FakeSlackServer::ok({{"profile", QJsonObject{{"display_name", "Min Kim"}, {"image_192", "https://img.test/192.png"}}}}));
        api.on("auth.revoke", FakeSlackServer::ok({{"revoked", true}}));
    }
    void TearDown() override
    {
        AppModelTest::TearDown();
        auth.reset();
        HTTP::session().manager()->clearConnectionCache();
    }

    AppModel &makeConnected(const std::optional<QString> &storedToken = std::nullopt)
    {
        if (storedToken) {
            keychain->put(AppModel::slackTokenKey, storedToken->toUtf8());
            defaults->set(AppModel::slackAccountLabelKey, QStringLiteral("Acme · min"));
        }
        auto d = deps();
        d.slack = SlackConnecting::over(*auth, api.baseUrl());
        model = std::make_unique<AppModel>(d);
        model->start();
        if (storedToken)
            EXPECT_TRUE(spinUntil([this] { return model->slackAccount().has_value(); }));
        return *model;
    }

    void connect()
    {
        model->signInWithSlack();
        ASSERT_TRUE(spinUntil([this] { return !model->isSlackSigningIn(); }, std::chrono::seconds(20)));
        drainEvents();
    }

    // Slack answers a call made with `token` that the token is dead.
    void reportDead(const QString &token)
    {
        SlackTokenNotifier::shared().post(QStringLiteral("token_revoked"), Log::ref(token));
        drainEvents();
    }

    std::optional<QString> storedToken() const
    {
        if (!keychain->contains(AppModel::slackTokenKey))
            return std::nullopt;
        return QString::fromUtf8(keychain->value(AppModel::slackTokenKey));
    }

    // No log entry carries the text.
    void expectNotLogged(const QString &secret)
    {
        for (const auto &entry : log.flushed()) {
            EXPECT_FALSE(entry.msg.value_or(QString()).contains(secret)) << entry.event.toStdString();
            if (entry.fields)
                for (const auto &value : *entry.fields)
                    EXPECT_FALSE(value.contains(secret)) << entry.event.toStdString();
        }
    }

    FakeSlackRelay relay;
    FakeSlackServer api;
    std::shared_ptr<RelayBrowser> browser = std::make_shared<RelayBrowser>();
    std::shared_ptr<FakeClock> authClock = std::make_shared<FakeClock>();
    std::unique_ptr<SlackAuth> auth;
};

struct IdentityCase {
    const char *name;
    QString user;
    FakeSlackServer::Response profile;
    QString label;
    SlackAccountInfo info;
    QByteArray json;
};

class SlackIdentity : public SlackConnection, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(SlackIdentity, ConnectingStoresTheTokenLabelAndIdentity)
{
    const auto &c = GetParam();
    api.on("auth.test", FakeSlackServer::ok({{"team", "Acme"}, {"user", c.user}}));
    api.on("users.profile.get", c.profile);
    makeConnected();

    connect();

    EXPECT_EQ(model->slackError(), std::nullopt);
    EXPECT_EQ(storedToken(), relayToken);
    EXPECT_EQ(model->slackAccount(), c.label);
    EXPECT_EQ(defaults->string(AppModel::slackAccountLabelKey), c.label);
    EXPECT_EQ(model->slackInfo(), c.info);
    const auto stored = defaults->value(AppModel::slackAccountInfoKey);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(QJsonDocument::fromJson(stored->toByteArray()), QJsonDocument::fromJson(c.json));
    log.flushed();
    EXPECT_EQ(log.withEvent("slack.signed_in").size(), 1u);
    expectNotLogged(relayToken);
    EXPECT_EQ(keychain->mainThreadCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    , SlackIdentity,
    ::testing::Values(
        IdentityCase{"NameAndPhoto", "min",
                     FakeSlackServer::ok({{"profile", QJsonObject{{"display_name", "Min Kim"}, {"image_192", "https://img.test/192.png"}}}}),
                     "Acme · min", SlackAccountInfo{"Min Kim", "Acme", QUrl("https://img.test/192.png")},
                     R"({"name":"Min Kim","team":"Acme","photoURL":"https://img.test/192.png"})"},
        IdentityCase{"EmptyUserNameGivesTheTeamAlone", "",
                     FakeSlackServer::ok({{"profile", QJsonObject{{"real_name", "Min Kim"}}}}), "Acme",
                     SlackAccountInfo{"Min Kim", "Acme", std::nullopt}, R"({"name":"Min Kim","team":"Acme"})"},
        IdentityCase{"UnreadableProfileFallsBackToTheAuthName", "min", FakeSlackServer::error("missing_scope"),
                     "Acme · min", SlackAccountInfo{"min", "Acme", std::nullopt}, R"({"name":"min","team":"Acme"})"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SlackConnection, AFailedIdentityCheckStoresNothingAndItsDeadTokenReportIsIgnored)
{
    api.on("auth.test", FakeSlackServer::error("invalid_auth"));
    makeConnected(oldToken);

    connect();

    ASSERT_TRUE(model->slackError().has_value());
    EXPECT_EQ(storedToken(), oldToken);
    EXPECT_EQ(model->slackAccount(), "Acme · min");
    // Slack's dead-token answer named the new token, not the stored one.
    EXPECT_FALSE(model->slackNeedsReconnect());
    log.flushed();
    const auto failures = log.withEvent("identity.failed");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].cat, Log::Category::slack);
    EXPECT_EQ(failures[0].level, Log::Level::error);
    EXPECT_EQ(failures[0].msg, model->slackError());
    EXPECT_TRUE(log.withEvent("slack.signed_in").empty());
    expectNotLogged(relayToken);
}

TEST_F(SlackConnection, AKeyringFailureKeepsTheConnectionUnrecorded)
{
    makeConnected();
    keychain->failWrites = true;
    connect();
    EXPECT_TRUE(model->slackError().has_value());
    EXPECT_EQ(model->slackAccount(), std::nullopt);
    EXPECT_FALSE(defaults->hasStoredValue(AppModel::slackAccountLabelKey));
    EXPECT_EQ(api.count("users.profile.get"), 0);
}

TEST_F(SlackConnection, OneSignInAtATimeAndCancellingShowsNoText)
{
    browser->manual = true;
    makeConnected();
    model->signInWithSlack();
    model->signInWithSlack();
    ASSERT_TRUE(spinUntil([this] { return browser->opened.size() == 1; }));
    EXPECT_TRUE(model->isSlackSigningIn());

    model->cancelSlackSignIn();
    ASSERT_TRUE(spinUntil([this] { return !model->isSlackSigningIn(); }));
    drainEvents();
    EXPECT_EQ(browser->opened.size(), 1);
    EXPECT_EQ(model->slackError(), std::nullopt);
    EXPECT_EQ(model->slackAccount(), std::nullopt);
    log.flushed();
    ASSERT_EQ(log.withEvent("slack.sign_in_cancelled").size(), 1u);
    EXPECT_EQ(log.withEvent("slack.sign_in_cancelled")[0].level, Log::Level::info);
    EXPECT_TRUE(log.withEvent("slack.sign_in_failed").empty());
}

TEST_F(SlackConnection, ADeniedSignInShowsItsText)
{
    relay.setError(QStringLiteral("access_denied"));
    makeConnected();
    connect();
    ASSERT_TRUE(model->slackError().has_value());
    EXPECT_EQ(model->slackAccount(), std::nullopt);
    EXPECT_EQ(storedToken(), std::nullopt);
    log.flushed();
    const auto failures = log.withEvent("slack.sign_in_failed");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].level, Log::Level::error);
    EXPECT_EQ(failures[0].msg, model->slackError());
}

TEST_F(SlackConnection, OnlyTheStoredTokensRejectionAsksForReconnectAndANewSignInClearsIt)
{
    makeConnected(oldToken);
    reportDead(QStringLiteral("xoxp-some-other-token"));
    EXPECT_FALSE(model->slackNeedsReconnect());

    // A real call with the stored token that Slack rejects.
    api.on("auth.test", FakeSlackServer::error("token_revoked"));
    EXPECT_THROW(await(SlackService(oldToken, api.baseUrl()).authTest()), SlackError);
    drainEvents();
    EXPECT_TRUE(model->slackNeedsReconnect());
    log.flushed();
    ASSERT_EQ(log.withEvent("slack.token_invalid").size(), 1u);
    EXPECT_EQ(log.withEvent("slack.token_invalid")[0].fields->value("slack.code"), "token_revoked");

    api.on("auth.test", FakeSlackServer::ok({{"team", "Acme"}, {"user", "min"}}));
    connect();
    EXPECT_FALSE(model->slackNeedsReconnect());
    EXPECT_EQ(storedToken(), relayToken);
    // The old token's late rejection no longer counts; the new one's does.
    reportDead(oldToken);
    EXPECT_FALSE(model->slackNeedsReconnect());
    reportDead(relayToken);
    EXPECT_TRUE(model->slackNeedsReconnect());
}

TEST_F(SlackConnection, DisconnectClearsAtOnceThenRevokesAndDeletesTheToken)
{
    defaults->set(AppModel::slackAccountInfoKey, QByteArray(R"({"name":"Min","team":"Acme"})"));
    api.on("auth.revoke", FakeSlackServer::error("invalid_auth"));
    makeConnected(oldToken);
    reportDead(oldToken);
    ASSERT_TRUE(model->slackNeedsReconnect());

    model->disconnectSlack();
    EXPECT_FALSE(model->slackNeedsReconnect());
    EXPECT_EQ(model->slackAccount(), std::nullopt);
    EXPECT_EQ(model->slackInfo(), std::nullopt);
    EXPECT_EQ(model->slackError(), std::nullopt);
    EXPECT_FALSE(defaults->hasStoredValue(AppModel::slackAccountLabelKey));
    EXPECT_FALSE(defaults->hasStoredValue(AppModel::slackAccountInfoKey));

    ASSERT_TRUE(spinUntil([this] { return api.count("auth.revoke") == 1 && !storedToken(); }));
    drainEvents();
    EXPECT_EQ(api.requests("auth.revoke")[0].header("Authorization"), "Bearer " + oldToken);
    // The revocation's own rejection is about a token no longer stored.
    EXPECT_FALSE(model->slackNeedsReconnect());
    log.flushed();
    const auto entries = log.withEvent("slack.signed_out");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fields->value("needed_reconnect"), "true");
    expectNotLogged(oldToken);
    EXPECT_EQ(keychain->mainThreadCalls, 0);
}

TEST_F(SlackConnection, ADisconnectWhileTheSignInReadsTheProfileHasTheLastWord)
{
    // The profile answer is slow, so the disconnect comes while it is read.
    auto slow = FakeSlackServer::ok({{"profile", QJsonObject{{"display_name", "Min Kim"}}}});
    slow.delayMs = 300;
    api.on("users.profile.get", slow);
    makeConnected();
    model->signInWithSlack();
    ASSERT_TRUE(spinUntil([this] { return api.count("users.profile.get") == 1; }, std::chrono::seconds(20)));
    model->disconnectSlack();
    ASSERT_TRUE(spinUntil([this] { return !model->isSlackSigningIn(); }, std::chrono::seconds(20)));
    // The revocation goes out after the token is deleted: wait for both.
    ASSERT_TRUE(spinUntil([this] { return !storedToken() && api.count("auth.revoke") >= 1; }));
    drainEvents();

    EXPECT_EQ(model->slackAccount(), std::nullopt);
    EXPECT_EQ(model->slackInfo(), std::nullopt);
    EXPECT_FALSE(defaults->hasStoredValue(AppModel::slackAccountLabelKey));
    EXPECT_FALSE(defaults->hasStoredValue(AppModel::slackAccountInfoKey));
    EXPECT_EQ(api.count("auth.revoke"), 1);
}

TEST_F(SlackConnection, DisconnectWithoutAStoredTokenRevokesNothing)
{
    makeConnected();
    model->disconnectSlack();
    drainEvents();
    ASSERT_TRUE(spinUntil([this] { return keychain->writes >= 1; }));
    drainEvents();
    EXPECT_EQ(api.count("auth.revoke"), 0);
    EXPECT_EQ(model->slackAccount(), std::nullopt);
}

} // namespace

namespace {

TEST_F(SlackConnection, ConnectingAndDisconnectingForgetTheNamesFoundInTheOldWorkspace)
{
    const auto &names = Slack::NameCache::shared();
    const auto known = [&] { return names->get({"U1"}).names.contains("U1"); };
    makeConnected();
    names->put({{"U1", "Park"}}, {});
    connect();
    EXPECT_FALSE(known());

    names->put({{"U1", "Park"}}, {});
    model->disconnectSlack();
    EXPECT_FALSE(known());
}

} // namespace
