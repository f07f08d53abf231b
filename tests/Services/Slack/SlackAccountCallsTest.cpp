#include "SlackTestSupport.h"

#include "Services/Slack/SlackService.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using QuorvantaTest::await;
using QuorvantaTest::FakeSlackServer;
using SlackShare::Destination;
using namespace SlackTest;

TEST(SlackAccount, AuthTestFallsBackToSlackAndEmptyUser)
{
    FakeSlackServer slack;
    slack.on("auth.test", FakeSlackServer::ok());
    const auto owner = await(SlackService(token, slack.baseUrl()).authTest());
    EXPECT_EQ(owner.team, QStringLiteral("Slack"));
    EXPECT_EQ(owner.user, QString());
}

TEST(SlackAccount, ProfileNameAndPhoto)
{
    struct Case {
        const char *name;
        QJsonObject answer;
        std::optional<QString> expectedName;
        std::optional<QString> photo;
    };
    const Case cases[] = {
        {"blank real name, padded display name", {{"profile", QJsonObject{{"real_name", "  "}, {"display_name", "  kim \n"}}}},
         QStringLiteral("kim"), std::nullopt},
        {"real name first", {{"profile", QJsonObject{{"real_name", "Kim Min"}, {"display_name", "kim"}}}}, QStringLiteral("Kim Min"),
         std::nullopt},
        {"invalid 192 hides a valid 72",
         {{"profile", QJsonObject{{"image_192", "ht tp://bad"}, {"image_72", "https://img.example.com/72.png"}}}}, std::nullopt,
         std::nullopt},
        {"72 when no 192", {{"profile", QJsonObject{{"image_72", "https://img.example.com/72.png"}}}}, std::nullopt,
         QStringLiteral("https://img.example.com/72.png")},
        {"no profile", {}, std::nullopt, std::nullopt},
        {"script address", {{"profile", QJsonObject{{"image_192", "javascript:alert(1)"}}}}, std::nullopt, std::nullopt},
        {"local file", {{"profile", QJsonObject{{"image_192", "file:///home/kim/.ssh/id_ed25519"}}}}, std::nullopt,
         std::nullopt},
        {"plain http to a link-local host", {{"profile", QJsonObject{{"image_72", "http://169.254.169.254/latest"}}}},
         std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSlackServer slack;
        slack.on("users.profile.get", FakeSlackServer::ok(c.answer));
        const auto profile = await(SlackService(token, slack.baseUrl()).profile());
        EXPECT_EQ(profile.name, c.expectedName);
        EXPECT_EQ(profile.photoURL ? std::optional(profile.photoURL->toString()) : std::nullopt, c.photo);
    }
}

TEST(SlackAccount, ProfileSwallowsFailuresButStillAnnouncesADeadToken)
{
    FakeSlackServer slack;
    slack.onSequence("users.profile.get", {FakeSlackServer::error("missing_scope"), FakeSlackServer::error("token_revoked")});
    TokenDeaths deaths;
    const SlackService service(token, slack.baseUrl());
    const auto first = await(service.profile());
    EXPECT_FALSE(first.name);
    EXPECT_FALSE(first.photoURL);
    EXPECT_TRUE(deaths.deaths().empty());
    const auto second = await(service.profile());
    EXPECT_FALSE(second.name);
    ASSERT_EQ(deaths.deaths().size(), 1u);
    EXPECT_EQ(deaths.deaths()[0].code, QStringLiteral("token_revoked"));
}

TEST(SlackAccount, IdentityReadsUserIdAndScopeHeader)
{
    FakeSlackServer slack;
    auto answer = FakeSlackServer::ok({{"user_id", "U123"}});
    answer.headers.append({QByteArray("X-OAuth-Scopes"), QByteArray("chat:write, channels:read,,groups:read ,\tusers:read")});
    slack.on("auth.test", answer);
    const auto identity = await(SlackService(token, slack.baseUrl()).identity());
    EXPECT_EQ(identity.userID, QStringLiteral("U123"));
    EXPECT_EQ(identity.scopes, (QSet<QString>{"chat:write", "channels:read", "groups:read", "users:read"}));

    slack.on("auth.test", FakeSlackServer::ok());
    const auto bare = await(SlackService(token, slack.baseUrl()).identity());
    EXPECT_EQ(bare.userID, QString());
    EXPECT_TRUE(bare.scopes.isEmpty());
}

TEST(SlackAccount, ScopesFromHeader)
{
    EXPECT_TRUE(SlackService::scopes(std::nullopt).isEmpty());
    EXPECT_TRUE(SlackService::scopes(QStringLiteral(" , ,")).isEmpty());
    EXPECT_EQ(SlackService::scopes(QStringLiteral("a, B ,a")), (QSet<QString>{"a", "B"}));
}

TEST(SlackChannels, PagesWithCursorsInParameterOrder)
{
    FakeSlackServer slack;
    QJsonArray channels;
    for (int i = 0; i < 3; ++i)
        channels.append(QJsonObject{{"id", QStringLiteral("C%1").arg(i)}, {"name", QStringLiteral("c%1").arg(i)}});
    slack.setChannels(channels, 2);
    const auto list = await(SlackService(token, slack.baseUrl()).channels());
    EXPECT_EQ(list.size(), 3u);
    const auto requests = slack.requests("users.conversations");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].query, QStringLiteral("types=public_channel%2Cprivate_channel&exclude_archived=true&limit=200"));
    EXPECT_EQ(requests[1].query,
              QStringLiteral("types=public_channel%2Cprivate_channel&exclude_archived=true&limit=200&cursor=c2"));
    EXPECT_EQ(slack.violations(), QStringList());
}

TEST(SlackChannels, StopsAfterFivePagesAndOnEmptyCursor)
{
    FakeSlackServer slack;
    QJsonArray channels;
    for (int i = 0; i < 7; ++i)
        channels.append(QJsonObject{{"id", QStringLiteral("C%1").arg(i)}, {"name", QStringLiteral("n%1").arg(i)}});
    slack.setChannels(channels, 1);
    EXPECT_EQ(await(SlackService(token, slack.baseUrl()).channels()).size(), 5u);
    EXPECT_EQ(slack.count("users.conversations"), 5);

    for (const auto &answer : {FakeSlackServer::ok({{"channels", QJsonArray{QJsonObject{{"id", "C1"}}}}}),
                               FakeSlackServer::ok({{"response_metadata", QJsonObject{{"next_cursor", ""}}}})}) {
        FakeSlackServer one;
        one.on("users.conversations", answer);
        await(SlackService(token, one.baseUrl()).channels());
        EXPECT_EQ(one.count("users.conversations"), 1);
    }
}

TEST(SlackChannels, LaterPageFailureDropsEverything)
{
    FakeSlackServer slack;
    slack.onSequence("users.conversations",
                     {FakeSlackServer::ok({{"channels", QJsonArray{QJsonObject{{"id", "C1"}}}},
                                           {"response_metadata", QJsonObject{{"next_cursor", "x"}}}}),
                      FakeSlackServer::error("internal_error")});
    EXPECT_EQ(slackCodeOf(SlackService(token, slack.baseUrl()).channels()), QStringLiteral("internal_error"));
}

TEST(SlackChannels, KindsNamesAndNaturalOrder)
{
    FakeSlackServer slack;
    slack.setChannels(QJsonArray{
        QJsonObject{{"id", "C1"}, {"name", "team10"}},
        QJsonObject{{"id", "C2"}, {"name", "Team2"}, {"is_private", true}},
        QJsonObject{{"id", "C3"}, {"name", "alpha"}, {"is_private", false}},
        QJsonObject{{"id", "Czz"}},
        QJsonObject{{"id", "C4"}, {"name", "Alpha"}},
    });
    const auto list = await(SlackService(token, slack.baseUrl()).channels());
    std::vector<Destination> expected{
        {"C3", "alpha", Destination::Kind::channel, std::nullopt},
        {"C4", "Alpha", Destination::Kind::channel, std::nullopt},
        {"Czz", "Czz", Destination::Kind::channel, std::nullopt},
        {"C2", "Team2", Destination::Kind::privateChannel, std::nullopt},
        {"C1", "team10", Destination::Kind::channel, std::nullopt},
    };
    EXPECT_EQ(list, expected);
}

TEST(SlackPeople, LookupByEmail)
{
    FakeSlackServer slack;
    slack.setUsers({
        {"kim@example.com",
         QJsonObject{{"id", "U1"}, {"name", "kim"},
                     {"profile", QJsonObject{{"real_name", " Kim Min "}, {"image_48", "https://img.example.com/48.png"}}}}},
        {"bot@example.com", QJsonObject{{"id", "U2"}, {"is_bot", true}}},
        {"gone@example.com", QJsonObject{{"id", "U3"}, {"deleted", true}}},
        {"bare@example.com", QJsonObject{{"id", "U4"}}},
        {"nick@example.com", QJsonObject{{"id", "U5"}, {"name", "nick"}, {"profile", QJsonObject{{"display_name", " "}}}}},
        {"file@example.com", QJsonObject{{"id", "U6"}, {"profile", QJsonObject{{"image_48", "file:///etc/passwd"}}}}},
    });
    const SlackService service(token, slack.baseUrl());
    EXPECT_EQ(await(service.person("kim@example.com")),
              (Destination{"U1", "Kim Min", Destination::Kind::person, QUrl("https://img.example.com/48.png")}));
    EXPECT_EQ(await(service.person("bot@example.com")), std::nullopt);
    EXPECT_EQ(await(service.person("gone@example.com")), std::nullopt);
    EXPECT_EQ(await(service.person("nobody@example.com")), std::nullopt);
    EXPECT_EQ(await(service.person("bare@example.com")),
              (Destination{"U4", "bare@example.com", Destination::Kind::person, std::nullopt}));
    EXPECT_EQ(await(service.person("nick@example.com"))->name, QStringLiteral("nick"));
    EXPECT_EQ(await(service.person("file@example.com"))->avatar, std::nullopt);

    slack.on("users.lookupByEmail", FakeSlackServer::error("missing_scope"));
    EXPECT_EQ(slackCodeOf(service.person("kim@example.com")), QStringLiteral("missing_scope"));
}

TEST(SlackPosting, OpenDM)
{
    FakeSlackServer slack;
    slack.onSequence("conversations.open",
                     {FakeSlackServer::ok({{"channel", QJsonObject{{"id", "D9"}}}}), FakeSlackServer::ok()});
    const SlackService service(token, slack.baseUrl());
    EXPECT_EQ(await(service.openDM("U1,U2")), QStringLiteral("D9"));
    EXPECT_EQ(FakeSlackServer::jsonBody(slack.requests("conversations.open")[0]), (QJsonObject{{"users", "U1,U2"}}));
    EXPECT_EQ(slackCodeOf(service.openDM("U1")), QStringLiteral("channel_not_found"));
}

TEST(SlackPosting, PostThenPermalink)
{
    FakeSlackServer slack;
    slack.on("chat.postMessage", FakeSlackServer::ok({{"channel", "D77"}, {"ts", "1700000000.000100"}}));
    slack.on("chat.getPermalink", FakeSlackServer::ok({{"permalink", "https://acme.slack.com/archives/D77/p1700000000000100"}}));
    const SlackService service(token, slack.baseUrl());
    EXPECT_EQ(await(service.post("U1", "hi *there*")), QUrl("https://acme.slack.com/archives/D77/p1700000000000100"));

    const auto post = slack.requests("chat.postMessage").value(0);
    EXPECT_EQ(FakeSlackServer::jsonBody(post), (QJsonObject{{"channel", "U1"},
                                                            {"text", "hi *there*"},
                                                            {"unfurl_links", false},
                                                            {"unfurl_media", false}}));
    EXPECT_TRUE(FakeSlackServer::jsonBody(post).value("unfurl_links").isBool());
    EXPECT_EQ(FakeSlackServer::queryPairs(slack.requests("chat.getPermalink").value(0)),
              (QList<std::pair<QString, QString>>{{"channel", "D77"}, {"message_ts", "1700000000.000100"}}));
    EXPECT_EQ(slack.violations(), QStringList());
}

TEST(SlackPosting, PostedWithoutALinkIsStillDone)
{
    struct Case {
        const char *name;
        FakeSlackServer::Response post;
        FakeSlackServer::Response link;
        int linkRequests;
    };
    const Case cases[] = {
        {"no ts", FakeSlackServer::ok({{"channel", "C1"}}), FakeSlackServer::ok(), 0},
        {"link says ok false", FakeSlackServer::ok({{"channel", "C1"}, {"ts", "1.2"}}), FakeSlackServer::Response::json(R"({"ok":false})"), 1},
        {"link answers 500", FakeSlackServer::ok({{"channel", "C1"}, {"ts", "1.2"}}), FakeSlackServer::Response::text("x", 500), 1},
        {"link is not https", FakeSlackServer::ok({{"channel", "C1"}, {"ts", "1.2"}}),
         FakeSlackServer::ok({{"permalink", "javascript:alert(1)"}}), 1},
        {"link is plain http", FakeSlackServer::ok({{"channel", "C1"}, {"ts", "1.2"}}),
         FakeSlackServer::ok({{"permalink", "http://acme.slack.com/archives/C1/p1"}}), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSlackServer slack;
        slack.on("chat.postMessage", c.post);
        slack.on("chat.getPermalink", c.link);
        EXPECT_EQ(await(SlackService(token, slack.baseUrl()).post("C1", "x")), std::nullopt);
        EXPECT_EQ(slack.count("chat.getPermalink"), c.linkRequests);
    }
    FakeSlackServer failing;
    failing.on("chat.postMessage", FakeSlackServer::error("not_in_channel"));
    EXPECT_EQ(slackCodeOf(SlackService(token, failing.baseUrl()).post("C1", "x")), QStringLiteral("not_in_channel"));
    EXPECT_EQ(failing.count("chat.getPermalink"), 0);
}

TEST(SlackAccount, Revoke)
{
    FakeSlackServer slack;
    slack.on("auth.revoke", FakeSlackServer::ok({{"revoked", true}}));
    await(SlackService(token, slack.baseUrl()).revoke());
    EXPECT_EQ(slack.count("auth.revoke"), 1);
    slack.on("auth.revoke", FakeSlackServer::error("invalid_auth"));
    EXPECT_EQ(slackCodeOf(SlackService(token, slack.baseUrl()).revoke()), QStringLiteral("invalid_auth"));
}
