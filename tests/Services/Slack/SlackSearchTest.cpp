/*
 * Checks Slack message search in two ways: through search() against a fake server whose requests
 * can be counted, and by handing decoded JSON straight to the static helpers that filter, cut and
 * clean messages. A search fetches matches, keeps those from public channels, looks up the people
 * mentioned in them and puts names in place of the ids. Those names are kept in a cache that
 * outlives a single SlackService, so the fixture empties it around its tests; otherwise lookup
 * counts would depend on what ran before. The last tests drive name resolving and the cache
 * directly, with lookups scripted by the first letter of an id.
 */
#include "SlackTestSupport.h"

#include "Services/Slack/SlackService.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using QuorvantaTest::await;
using QuorvantaTest::FakeSlackServer;
using namespace SlackTest;

namespace {

// Both flags are written out, so a test that inserts "is_private" replaces the value here and
// changes nothing else.
QJsonObject publicChannel(const QString &name = QStringLiteral("general"))
{
    return QJsonObject{{"name", name}, {"is_channel", true}, {"is_private", false}};
}

// Carries a username beside the user id and a timestamp with a fraction, so tests can see that
// "kim" wins over "U0" and that 1700000000.5 becomes the whole second 1700000000.
QJsonObject match(const QString &text, const QString &iid, QJsonObject channel = publicChannel())
{
    return QJsonObject{{"iid", iid}, {"text", text}, {"user", "U0"}, {"username", "kim"}, {"ts", "1700000000.5"},
                       {"permalink", "https://acme.slack.com/archives/C1/p1"}, {"channel", channel}};
}

FakeSlackServer::Response matches(QJsonArray list)
{
    return FakeSlackServer::ok({{"messages", QJsonObject{{"matches", list}}}});
}

// Goes through the real decoder rather than filling the response by hand, so missing or odd fields
// reach publicMessages() just as they would after a request.
SlackService::SearchResponse decoded(QJsonArray list)
{
    return SlackService::SearchResponse::fromJSON(
        JSONReader(QJsonObject{{"ok", true}, {"messages", QJsonObject{{"matches", list}}}}));
}

class SlackSearch : public ::testing::Test {
protected:
    // Cleared on both sides: before, so that names left by other tests can't save a lookup that is
    // counted here, and after, so that the names made up here don't leak out.
    void SetUp() override { SlackService::clearNameCache(); }
    void TearDown() override { SlackService::clearNameCache(); }
};

} // namespace

// Nine matches go in and two come out. The request asks for 30 although the limit is 10, which
// leaves room for matches that the channel filter drops.
TEST_F(SlackSearch, AsksOnceWithParametersInOrderAndKeepsOnlyPublicMatches)
{
    FakeSlackServer slack;
    QJsonArray list;
    list.append(match("one", "1"));
    // Each round sets one flag on a channel that still says "is_channel": true, so one flag alone
    // must be enough to hide a match.
    for (const char *flag : {"is_private", "is_im", "is_mpim", "is_group"}) {
        QJsonObject channel = publicChannel();
        channel.insert(flag, true);
        list.append(match("hidden", flag, channel));
    }
    list.append(match("not a channel", "x", QJsonObject{{"name", "dm"}, {"is_channel", false}}));
    // A missing "is_channel" counts as false, and a match without a channel object is dropped too:
    // what can't be shown to be public stays out.
    list.append(match("no flag", "y", QJsonObject{{"name", "dm"}}));
    QJsonObject noChannel = match("no channel", "z");
    noChannel.remove("channel");
    list.append(noChannel);
    list.append(match("two", "2"));
    slack.on("search.messages", matches(list));

    // The temporary service lives until the end of the full expression, so it is still there while
    // await() runs the search.
    const auto messages = await(SlackService(token, slack.baseUrl()).search("launch after:2025-03-01", 10));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, QStringLiteral("one"));
    EXPECT_EQ(messages[1].text, QStringLiteral("two"));
    // Compares a list of pairs, not a map, so the order of the parameters is checked along with
    // their values.
    EXPECT_EQ(FakeSlackServer::queryPairs(slack.requests("search.messages").value(0)),
              (QList<std::pair<QString, QString>>{
                  {"query", "launch after:2025-03-01"}, {"count", "30"}, {"sort", "timestamp"}, {"sort_dir", "desc"}}));
    EXPECT_EQ(slack.count("search.messages"), 1);
    EXPECT_EQ(slack.violations(), QStringList());
}

// Four matches with fewer and fewer usable fields, each showing a fallback: the id comes from
// "iid", then "ts", then is made up; the user from "username", then "user", then "someone".
TEST_F(SlackSearch, FieldsOfAMessage)
{
    QJsonObject bare{{"text", " hello "}, {"channel", QJsonObject{{"is_channel", true}}}};
    QJsonObject tsOnly{{"text", "x"}, {"ts", "12.9"}, {"user", "U7"}, {"permalink", "http://acme.slack.com/x"},
                       {"channel", publicChannel("dev")}};
    QJsonObject badTS{{"text", "x"}, {"ts", "soon"}, {"permalink", "not a link"}, {"channel", publicChannel()}};
    const auto messages = SlackService::publicMessages(decoded({match("a", "iid-1"), bare, tsOnly, badTS}), 10, {});
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], (SlackMessage{"iid-1", "a", "kim", "#general", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                                         QUrl("https://acme.slack.com/archives/C1/p1")}));
    EXPECT_EQ(messages[1].user, QStringLiteral("someone"));
    EXPECT_EQ(messages[1].channel, QStringLiteral("Slack"));
    EXPECT_EQ(messages[1].text, QStringLiteral("hello"));
    // The made-up id has the length of a UUID written without braces, and comparing it with its
    // own upper-case form shows that it has no lower-case letters.
    EXPECT_EQ(messages[1].id.size(), 36);
    EXPECT_EQ(messages[1].id, messages[1].id.toUpper());
    EXPECT_FALSE(messages[1].date);
    EXPECT_EQ(messages[2].id, QStringLiteral("12.9"));
    EXPECT_EQ(messages[2].user, QStringLiteral("U7"));
    EXPECT_EQ(messages[2].date, QDateTime::fromSecsSinceEpoch(12, Qt::UTC));
    EXPECT_FALSE(messages[2].permalink); // only https links are kept
    // "soon" is not a number, so the message is kept without a date instead of being dropped or
    // dated 1970.
    EXPECT_FALSE(messages[3].date);
    EXPECT_FALSE(messages[3].permalink);
    // The same match handled a second time gets another id, so a made-up id can't be used to
    // recognise a message across searches.
    EXPECT_NE(SlackService::publicMessages(decoded({bare}), 1, {})[0].id, messages[1].id);
}

TEST_F(SlackSearch, LimitCountsPublicMatchesBeforeBlankOnesAreSkipped)
{
    QJsonArray list;
    // With a limit of 10, matches 0 to 9 are taken first and the blank ones, 3 and 7, are then
    // skipped, leaving 8 that end with m9. Skipping first would give 10 messages ending with m11.
    for (int i = 0; i < 40; ++i)
        list.append(match(i == 3 || i == 7 ? QStringLiteral(" \n ") : QStringLiteral("m%1").arg(i), QString::number(i)));
    const auto messages = SlackService::publicMessages(decoded(list), 10, {});
    EXPECT_EQ(messages.size(), 8u);
    EXPECT_EQ(messages.back().text, QStringLiteral("m9"));
}

TEST_F(SlackSearch, TextIsTidiedAndCut)
{
    struct Case {
        QString in;
        QString out;
    };
    const QString five = QString(500, QLatin1Char('a'));
    // The case of 499 letters plus " b" is 501 long: the cut leaves 500 with a space at the end,
    // which goes before the ellipsis is added. "<#C123>" cleans to nothing yet the message stays,
    // so blank messages are judged by their raw text.
    const Case cases[] = {
        {"a  \tb", "a b"},
        {"a \n  b", "a\nb"},
        {"a\r\nb", "a\nb"},
        {"a\n\n\n\nb", "a\n\nb"},
        {QStringLiteral("a\u00A0\u00A0b"), "a b"},
        {five, five},
        {five + "b", five + "…"},
        {QString(499, QLatin1Char('a')) + " b", QString(499, QLatin1Char('a')) + "…"},
        {"<#C123>", ""},
    };
    for (const auto &c : cases) {
        const auto messages = SlackService::publicMessages(decoded({match(c.in, "1")}), 1, {});
        ASSERT_EQ(messages.size(), 1u) << c.in.toStdString();
        EXPECT_EQ(messages[0].text, c.out) << c.in.toStdString();
    }
    // Grapheme clusters, not UTF-16 units: 501 flags are cut to 500.
    QString flags;
    for (int i = 0; i < 501; ++i)
        flags += QStringLiteral("🇰🇷");
    const auto cut = SlackService::publicMessages(decoded({match(flags, "1")}), 1, {})[0].text;
    EXPECT_TRUE(cut.endsWith(QStringLiteral("🇰🇷…")));
    // A flag is two code points of two UTF-16 units each, so 500 flags take 2000 units and the
    // ellipsis one more. Counting units instead would keep just 125 flags.
    EXPECT_EQ(cut.size(), 500 * 4 + 1);
}

TEST_F(SlackSearch, MarkupCleaning)
{
    // The second name holds sequences that mean captured groups in a regular expression
    // replacement; they must come out as plain text.
    const SlackService::Names names{{"U1", "Kim"}, {"U2", "Dollar $1 \\0 \\1"}};
    struct Case {
        const char *in;
        QString out;
    };
    // A known name beats the label inside the mention; without a name the label is used with no
    // "@", and without either it is "a teammate". Entities are decoded once and after the tags, so
    // "&amp;lt;" ends as "&lt;" and an escaped "<@U1>" is not taken for a mention. Unrecognised
    // tags stay as they are.
    const Case cases[] = {
        {"see <https://x.example/a?b=1|the doc>", "see the doc (https://x.example/a?b=1)"},
        {"see <http://x.example>", "see http://x.example"},
        {"<@U1> and <@U1|kimmy>", "@Kim and @Kim"},
        {"<@U2>/<@U2|x>", "@Dollar $1 \\0 \\1/@Dollar $1 \\0 \\1"},
        {"<@U9> and <@W9|Lee>", "a teammate and Lee"},
        {"<!here> <!channel|@channel> <!everyone>", "@here @channel @everyone"},
        {"<!subteam^S12AB|@design> <!subteam^S12AB>", "@design "},
        {"<#C1|general> <#C2>", "general "},
        {"<@X1> <ftp://x>", "<@X1> <ftp://x>"},
        {"&amp;lt; &lt;@U1&gt;", "&lt; <@U1>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SlackService::clean(QString::fromUtf8(c.in), names), c.out) << c.in;
    // Repeats and order are kept, so whoever starts the lookups has to remove duplicates. Ids must
    // begin with a capital U or W.
    EXPECT_EQ(SlackService::mentionIDs("<@U1> <@W2|x> <@U1> <@X3> <@u4>"), (QStringList{"U1", "W2", "U1"}));
}

TEST_F(SlackSearch, MentionsAreResolvedOnceAndRemembered)
{
    FakeSlackServer slack;
    slack.on("search.messages", matches({match("hi <@U1> <@U2> <@U3>", "1"), match("and <@U1>", "2")}));
    // U1 has a display name that needs trimming, U2 an empty one that gives way to the real name,
    // and U4 only spaces and no real name, which leaves nothing usable.
    slack.setProfiles({{"U1", QJsonObject{{"display_name", " kim "}, {"real_name", "Kim Min"}}},
                       {"U2", QJsonObject{{"display_name", ""}, {"real_name", "Lee"}}},
                       {"U4", QJsonObject{{"display_name", " "}}}});
    // U3 is unknown to Slack.
    const SlackService service(token, slack.baseUrl());
    auto messages = await(service.search("q", 10));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, QStringLiteral("hi @kim @Lee a teammate"));
    EXPECT_EQ(messages[1].text, QStringLiteral("and @kim"));
    // Four mentions in two messages but three different ids: U1 is asked for once and its name
    // serves both messages.
    EXPECT_EQ(slack.count("users.profile.get"), 3);
    for (const auto &request : slack.requests("users.profile.get"))
        EXPECT_EQ(FakeSlackServer::queryPairs(request).size(), 1);

    // Found and not-found ids are not asked again; a profile without a usable name is.
    slack.clearRequests();
    slack.on("search.messages", matches({match("<@U1> <@U3> <@U4>", "1")}));
    messages = await(service.search("q", 10));
    EXPECT_EQ(messages[0].text, QStringLiteral("@kim a teammate a teammate"));
    ASSERT_EQ(slack.count("users.profile.get"), 1);
    EXPECT_EQ(slack.requests("users.profile.get")[0].param("user"), QStringLiteral("U4"));

    // Every id cached: no lookups.
    slack.clearRequests();
    slack.on("search.messages", matches({match("<@U1> <@U3>", "1")}));
    await(service.search("q", 10));
    EXPECT_EQ(slack.count("users.profile.get"), 0);

    // A new account starts with no names.
    SlackService::clearNameCache();
    // The server still gives the last response set, so the text is unchanged and only the emptied
    // cache makes U1 and U3 be asked for again.
    await(service.search("q", 10));
    EXPECT_EQ(slack.count("users.profile.get"), 2);
}

TEST_F(SlackSearch, AtMostFifteenLookupsASearch)
{
    FakeSlackServer slack;
    QString text;
    QMap<QString, QJsonObject> profiles;
    for (int i = 0; i < 20; ++i) {
        text += QStringLiteral("<@U%1> ").arg(i);
        profiles.insert(QStringLiteral("U%1").arg(i), QJsonObject{{"display_name", QStringLiteral("p%1").arg(i)}});
    }
    slack.on("search.messages", matches({match(text, "1")}));
    slack.setProfiles(profiles);
    const auto messages = await(SlackService(token, slack.baseUrl()).search("q", 10));
    EXPECT_EQ(slack.count("users.profile.get"), 15);
    // The 20 ids are all different and all have profiles, so the 5 beyond the cap of 15 read "a
    // teammate" only because they were not asked for.
    EXPECT_EQ(messages[0].text.count(QStringLiteral("a teammate")), 5);
}

TEST_F(SlackSearch, FailedSearchSendsNoLookups)
{
    FakeSlackServer slack;
    slack.on("search.messages", FakeSlackServer::rateLimited(QStringLiteral("5")));
    EXPECT_EQ(slackCodeOf(SlackService(token, slack.baseUrl()).search("<@U1>", 10)), QStringLiteral("ratelimited"));
    EXPECT_EQ(slack.count("users.profile.get"), 0);

    // A successful reply without a "messages" object gives an empty result, not an error.
    slack.on("search.messages", FakeSlackServer::ok());
    EXPECT_TRUE(await(SlackService(token, slack.baseUrl()).search("q", 10)).empty());
}

namespace {
// The first letter of the id picks the outcome: N not found, F failed, T an exception, anything
// else a name. The id is taken by value, so the coroutine keeps its own copy while suspended.
QCoro::Task<Slack::NameLookup> scripted(QString id)
{
    if (id.startsWith(QLatin1Char('N')))
        co_return Slack::NameLookup::notFound();
    if (id.startsWith(QLatin1Char('F')))
        co_return Slack::NameLookup::failed();
    if (id.startsWith(QLatin1Char('T')))
        throw SlackError::api(QStringLiteral("boom"));
    co_return Slack::NameLookup::found(QStringLiteral("name-") + id);
}
// The sleep makes sure that the lookup is still open when the test clears the cache.
QCoro::Task<Slack::NameLookup> slowScripted(QString id)
{
    co_await Async::sleep(std::chrono::milliseconds(20));
    co_return co_await scripted(id);
}
} // namespace

TEST_F(SlackSearch, ResolveNamesRemembersOnlyAnswersAndSkipsStaleWrites)
{
    auto cache = std::make_shared<Slack::NameCache>();
    const SlackService::Lookup lookup = &scripted;
    // "Not found" is an answer and is remembered as missing. F1 and T1 gave none, so they appear
    // in neither set and may be asked for again; the exception from T1 must not spoil the other
    // names.
    const auto names = await(SlackService::resolveNames({"U1", "N1", "F1", "T1"}, cache, lookup));
    EXPECT_EQ(names, (SlackService::Names{{"U1", "name-U1"}}));
    const auto held = cache->get({"U1", "N1", "F1", "T1"});
    EXPECT_EQ(held.names, (SlackService::Names{{"U1", "name-U1"}}));
    EXPECT_EQ(held.missing, (QSet<QString>{"N1"}));

    // Cleared while lookups run (the account changed): nothing is written back.
    auto slow = std::make_shared<Slack::NameCache>();
    const SlackService::Lookup slowLookup = &slowScripted;
    auto task = SlackService::resolveNames({"U2"}, slow, slowLookup);
    // The lookup has started and is asleep at this point. The caller still gets its name below;
    // only the write to the cleared cache is dropped.
    slow->clear();
    EXPECT_EQ(await(std::move(task)), (SlackService::Names{{"U2", "name-U2"}}));
    EXPECT_EQ(slow->nameCount(), 0);
}

TEST(SlackNameCache, EmptiedWholeAboveTheLimit)
{
    Slack::NameCache cache;
    SlackService::Names many;
    QSet<QString> missing;
    for (int i = 0; i < 1500; ++i)
        many.insert(QStringLiteral("U%1").arg(i), QStringLiteral("n"));
    for (int i = 0; i < 500; ++i)
        missing.insert(QStringLiteral("M%1").arg(i));
    cache.put(many, missing);
    cache.put({}, {"M500"}); // 2000 held: not more than the limit
    EXPECT_EQ(cache.nameCount() + cache.missingCount(), 2001);
    // The size is checked before adding: 2001 are held, more than 2000, so everything goes and
    // only the new name remains. The put before it found exactly 2000 and kept them.
    cache.put({{"U9999", "new"}}, {});
    EXPECT_EQ(cache.nameCount(), 1);
    EXPECT_EQ(cache.missingCount(), 0);
    EXPECT_EQ(cache.get({"U9999", "U1"}).names, (SlackService::Names{{"U9999", "new"}}));
}
