/*
 * Checks the app's own Slack source in two ways. Dead-token reports posted to the shared notifier
 * must reach the handler set last, and none after the source is destroyed. Stored account records
 * must decode whole or not at all.
 */
#include "App/SlackConnecting.h"

#include "Services/Slack/SlackTokenNotifier.h"

#include "testkit/AwaitTask.h"

#include <gtest/gtest.h>

namespace {

using namespace QuorvantaTest;

struct Report {
    std::optional<QString> code;
    QString tokenRef;
};

// The app's own source hands Slack's dead-token reports to the one handler
// last set, on the main thread, with the token's reference.
TEST(SlackConnectingSystem, DeliversReportsToTheLatestHandlerOnly)
{
    auto slack = SlackConnecting::system();
    std::vector<Report> first, second;
    // Both handlers write to vectors of this test by reference; the first must stay empty once the
    // second replaces it.
    slack->setTokenInvalidHandler([&](std::optional<QString> code, QString ref) { first.push_back({code, ref}); });
    slack->setTokenInvalidHandler([&](std::optional<QString> code, QString ref) { second.push_back({code, ref}); });

    SlackTokenNotifier::shared().post(QStringLiteral("token_revoked"), QStringLiteral("ref1"));
    // A null code must arrive as nullopt, not as an empty string, so the handler can tell that no
    // code was given.
    SlackTokenNotifier::shared().post(QString(), QStringLiteral("ref2"));
    // Reports are looked at only after pending events have run, since delivery may wait for the
    // event loop.
    drainEvents();

    EXPECT_TRUE(first.empty());
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].code, QStringLiteral("token_revoked"));
    EXPECT_EQ(second[0].tokenRef, QStringLiteral("ref1"));
    EXPECT_EQ(second[1].code, std::nullopt); // no code as text
    EXPECT_EQ(second[1].tokenRef, QStringLiteral("ref2"));

    // A source that is gone hears nothing more.
    slack.reset();
    SlackTokenNotifier::shared().post(QStringLiteral("invalid_auth"), QStringLiteral("ref3"));
    drainEvents();
    EXPECT_EQ(second.size(), 2u);
}

TEST(SlackConnectingSystem, DecodesOnlyWholeAccountRecords)
{
    struct Case {
        const char *json;
        std::optional<SlackAccountInfo> expected;
    };
    // Name and team must both be there as strings; the photo address may be missing. A number as
    // the name refuses the record instead of being turned into text.
    const std::vector<Case> cases{
        {R"({"name":"Min","team":"Acme"})", SlackAccountInfo{"Min", "Acme", std::nullopt}},
        {R"({"name":"Min","team":"Acme","photoURL":"https://img.test/a.png"})",
         SlackAccountInfo{"Min", "Acme", QUrl("https://img.test/a.png")}},
        {R"({"name":"Min"})", std::nullopt},
        {R"({"name":1,"team":"Acme"})", std::nullopt},
        {R"([])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SlackConnecting::decodeInfo(c.json), c.expected) << c.json;
}

} // namespace
