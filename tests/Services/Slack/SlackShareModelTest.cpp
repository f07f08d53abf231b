// The share window's model: loading with its scope gating, lookups put back
// in attendee order, overlapping loads of which only the latest publishes,
// the selection, and posting (once, with the stored token).

#include "FakeShareLoader.h"
#include "SlackTestSupport.h"

#include "Services/Slack/SlackShare.h"
#include "Services/Slack/SlackShareModel.h"
#include "Support/HTTP.h"
#include "Support/Keychain.h"
#include "Support/URLError.h"
#include "testkit/CapturingReporter.h"
#include "testkit/FakeClock.h"
#include "testkit/MemorySecretStore.h"

#include <QJsonArray>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using QuorvantaTest::await;
using QuorvantaTest::CapturedLog;
using QuorvantaTest::drainEvents;
using QuorvantaTest::FakeSlackServer;
using SlackShare::Destination;
using Kind = SlackShare::Destination::Kind;
using State = SlackShareModel::State;
using namespace SlackTest;

namespace {

// The full grant. Tests copy it and remove one scope, so a difference in the outcome comes from
// that scope alone.
const QSet<QString> allScopes = {"chat:write", "channels:read", "groups:read", "users:read", "users:read.email", "im:write", "mpim:write"};

// The picture's address is built from the id, so two calls with the same arguments compare equal
// as whole destinations.
Destination person(const QString &id, const QString &name)
{
    return Destination{id, name, Kind::person, QUrl("https://img.example.com/" + id + ".png")};
}
Destination channel(const QString &id, const QString &name, Kind kind = Kind::channel)
{
    return Destination{id, name, kind, std::nullopt};
}
// The wording has to match what the model builds for the user's own entry, because tests compare
// whole destinations. The default id is the one the fixture's identity has.
Destination me(const QString &id = "U1")
{
    return Destination{id, "Me (direct message to myself)", Kind::me, std::nullopt};
}

// Keeps the order, which is what most comparisons are about. A group's id is its members' ids
// joined by a comma, so "U2,U3" is one entry and not two.
QStringList ids(const std::vector<Destination> &list)
{
    QStringList out;
    for (const auto &d : list)
        out.append(d.id);
    return out;
}

// An entry without fields and an entry without this field both give an empty string, so expecting
// "" means that nothing was logged under the name.
QString field(const Log::Entry &entry, const QString &name)
{
    return entry.fields ? entry.fields->value(name) : QString();
}

// A model over a fake loader; the keyring holds a token unless a test takes it away.
class ShareModelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        keychain().setString(token, SlackShareModel::tokenKey);
        // Values set here are answered at once. A test that resets one makes the call wait until
        // it resolves or fails that call itself, which is how overlapping loads are staged.
        loader->identityNow = SlackShareLoading::Identity{"U1", allScopes};
        loader->channelsNow = std::vector<Destination>{channel("C2", "random"), channel("G1", "secret", Kind::privateChannel)};
    }
    void TearDown() override
    {
        // The model goes first, then pending events run while the loader and clock still exist.
        // Clearing the connection cache last keeps the shared HTTP session from carrying an open
        // connection into the next test's server.
        model.reset();
        drainEvents();
        HTTP::session().manager()->clearConnectionCache();
    }

    // The reference is good only while the fixture holds this model: another make() or a
    // model.reset() ends it.
    SlackShareModel &make(QStringList emails, QString baseURL = SlackService::defaultBaseURL())
    {
        // Reads the fixture's members at each load instead of copying them, so a test can swap the
        // loader or flip "connected" after the model exists.
        SlackShareModel::Loader give = [this]() -> std::shared_ptr<SlackShareLoading> {
            // No loader stands for no token; the model answers it with notConnected.
            if (!connected)
                return nullptr;
            return loader;
        };
        model = SlackShareModel::create("*Weekly sync*\nNotes", "m-ref-1", std::move(emails), give, baseURL, clock,
                                        keychain());
        return *model;
    }

    // Needs every answer set beforehand, since a test can't resolve a waiting call while it is
    // held up here. Tests with open calls use Async::startVoid() and drainEvents() instead.
    void loadNow() { await(model->load()); }
    // Each Keychain made here works on the same store, so a token removed through one is gone for
    // the model as well.
    Keychain keychain() const { return Keychain(keyring); }

    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
    std::shared_ptr<FakeShareLoader> loader = std::make_shared<FakeShareLoader>();
    std::shared_ptr<QuorvantaTest::FakeClock> clock = std::make_shared<QuorvantaTest::FakeClock>();
    bool connected = true;
    std::shared_ptr<SlackShareModel> model;
};

} // namespace

TEST_F(ShareModelFixture, StartsLoadingWithNothing)
{
    auto &m = make({"ana@example.com"});
    // The model reports loading before load() is ever called, so a first load doesn't change the
    // state until it has a result.
    EXPECT_EQ(m.state(), State::loading());
    EXPECT_TRUE(m.destinations().empty());
    EXPECT_FALSE(m.selected());
    EXPECT_EQ(m.query(), "");
    EXPECT_FALSE(m.channelsUnavailable());
    EXPECT_FALSE(m.peopleUnavailable());
    EXPECT_EQ(m.loadRevision(), 0u);
}

TEST_F(ShareModelFixture, WithoutATokenTheModelIsNotConnectedAndAnOlderLoadStaysSilent)
{
    loader->identityNow.reset(); // the first load waits for its identity
    auto &m = make({"ana@example.com"});
    Async::startVoid(m.load());
    drainEvents();
    ASSERT_EQ(loader->identityCalls.size(), 1u);
    EXPECT_EQ(m.state(), State::loading());

    connected = false; // the token was removed meanwhile
    loadNow();
    EXPECT_EQ(m.state(), State::notConnected());
    // Both loads are counted, also the one that ended early for lack of a token.
    EXPECT_EQ(m.loadRevision(), 2u);

    // The late identity has all scopes, so a load that carried on would fetch channels and people.
    // None of those calls may appear.
    loader->identityCalls[0]->resolve({"U1", allScopes});
    drainEvents();
    EXPECT_EQ(m.state(), State::notConnected());
    EXPECT_TRUE(m.destinations().empty());
    EXPECT_TRUE(loader->channelCalls.empty());
    EXPECT_TRUE(loader->personCalls.empty());
}

TEST_F(ShareModelFixture, TheDefaultLoaderReadsTheKeyringAtEveryLoad)
{
    FakeSlackServer slack;
    FakeSlackServer::Response identity = FakeSlackServer::ok({{"user_id", "U1"}, {"team", "Acme"}, {"user", "kim"}});
    // The scopes are read from a response header, not from the body, so the reply needs it for the
    // load to get past its scope check.
    identity.headers.append(
        QPair<QByteArray, QByteArray>("X-OAuth-Scopes", "chat:write,channels:read,groups:read,users:read,users:read.email,im:write,mpim:write"));
    slack.on("auth.test", identity);
    slack.setChannels(QJsonArray{QJsonObject{{"id", "C1"}, {"name", "general"}, {"is_private", false}}});
    slack.setUsers({{"ana@example.com", QJsonObject{{"id", "U2"}, {"name", "ana"}, {"profile", QJsonObject{{"real_name", "Ana Lee"}}}}}});

    // Made without make(), which would pass the fake loader. The empty loader argument lets the
    // model build its own from the token in the keyring.
    model = SlackShareModel::create("text", "m-ref", {"ana@example.com"}, {}, slack.baseUrl(), clock, keychain());
    loadNow();
    EXPECT_EQ(model->state(), State::ready());
    EXPECT_EQ(ids(model->destinations()), (QStringList{"U2", "U1", "C1"}));
    ASSERT_TRUE(model->selected());
    EXPECT_EQ(model->selected()->id, "U2");
    EXPECT_TRUE(slack.violations().isEmpty()) << slack.violations().join("\n").toStdString();
    EXPECT_EQ(slack.requests("auth.test").first().header("Authorization"), "Bearer " + token);

    // Setting no value removes the token. The same model then loads again, which shows that it
    // doesn't hold on to the loader or token of its first load.
    keychain().setString(std::nullopt, SlackShareModel::tokenKey);
    slack.clearRequests();
    loadNow();
    EXPECT_EQ(model->state(), State::notConnected());
    EXPECT_TRUE(slack.requests().isEmpty());
}

TEST_F(ShareModelFixture, ATokenThatMayNotPostNeedsReconnecting)
{
    CapturedLog log;
    // Everything needed for reading is granted and only "chat:write" is missing, so the load could
    // fill the list but must stop before fetching anything.
    loader->identityNow = SlackShareLoading::Identity{"U1", {"users:read", "channels:read", "groups:read"}};
    auto &m = make({"ana@example.com"});
    loadNow();
    EXPECT_EQ(m.state(), State::needsReconnect());
    EXPECT_TRUE(loader->channelCalls.empty());
    EXPECT_TRUE(loader->personCalls.empty());
    const auto entries = log.flushed();
    const auto logged = log.withEvent("share.needs_reconnect");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, Log::Level::info);
    EXPECT_EQ(logged[0].cat, Log::Category::slack);
    // The scopes come from a set, which has no order, so they are logged sorted to give the same
    // text each time.
    EXPECT_EQ(field(logged[0], "scopes"), "channels:read,groups:read,users:read");

    // With "chat:write" but no user id it is the same.
    loader->identityNow = SlackShareLoading::Identity{"", allScopes};
    loadNow();
    EXPECT_EQ(m.state(), State::needsReconnect());
    EXPECT_TRUE(loader->channelCalls.empty());
}

TEST_F(ShareModelFixture, MissingScopesLeaveOutWhatTheyWouldAllow)
{
    loader->people = {{"ana@example.com", person("U2", "Ana")}};

    // No "groups:read": no channels are fetched.
    auto scopes = allScopes;
    // "channels:read" is still granted, but both channel scopes are needed: public channels are
    // not offered on their own.
    scopes.remove("groups:read");
    loader->identityNow = SlackShareLoading::Identity{"U1", scopes};
    auto &m = make({"ana@example.com"});
    loadNow();
    EXPECT_EQ(m.state(), State::ready());
    EXPECT_TRUE(loader->channelCalls.empty());
    EXPECT_EQ(ids(m.destinations()), (QStringList{"U2", "U1"}));
    EXPECT_TRUE(m.channelsUnavailable());
    EXPECT_FALSE(m.peopleUnavailable());

    // No "users:read.email": nobody is looked up, nothing is chosen in advance.
    scopes = allScopes;
    scopes.remove("users:read.email");
    loader->identityNow = SlackShareLoading::Identity{"U1", scopes};
    // Replaces the model behind m, so m must not be used from here on. The loader is shared by
    // both models and keeps the calls of the first.
    auto &other = make({"ana@example.com"});
    loadNow();
    EXPECT_EQ(other.state(), State::ready());
    EXPECT_EQ(ids(other.destinations()), (QStringList{"U1", "C2", "G1"}));
    // The user's own entry and the channels are offered but not chosen, so a message can't go
    // there without a pick.
    EXPECT_FALSE(other.selected());
    EXPECT_FALSE(other.channelsUnavailable());
    EXPECT_TRUE(other.peopleUnavailable());
    EXPECT_EQ(loader->personCalls.size(), 1u); // from the first model only
}

TEST_F(ShareModelFixture, OneAttendeeFoundIsOfferedFirstAndChosen)
{
    CapturedLog log;
    loader->people = {{"ana@example.com", person("U2", "Ana")}};
    auto &m = make({"ana@example.com"});
    loadNow();
    ASSERT_EQ(m.state(), State::ready());
    // The fixed order is people, the user, then channels as the loader gave them. Whole
    // destinations are compared here, so names, kinds and pictures count too.
    EXPECT_EQ(m.destinations(), (std::vector<Destination>{person("U2", "Ana"), me(), channel("C2", "random"),
                                                          channel("G1", "secret", Kind::privateChannel)}));
    EXPECT_EQ(m.selected(), person("U2", "Ana"));
    const auto ready = log.flushed(), logged = log.withEvent("share.ready");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, Log::Level::info);
    EXPECT_EQ(field(logged[0], "preselected"), "person");
    EXPECT_EQ(field(logged[0], "attendees_in_slack"), "1");
    EXPECT_EQ(field(logged[0], "attendees"), "1");
    // Private channels are included: one public and one private make 2.
    EXPECT_EQ(field(logged[0], "channels"), "2");
}

TEST_F(ShareModelFixture, TwoOfThreeAttendeesFoundMakeAGroup)
{
    loader->people = {{"ana@example.com", person("U2", "Ana")}, {"bo@example.com", person("U3", "Bo")}};
    // The address nobody has in Slack sits in the middle, so the result shows that a miss is left
    // out without shifting or stopping the others.
    auto &m = make({"ana@example.com", "nobody@example.com", "bo@example.com"});
    loadNow();
    ASSERT_EQ(m.state(), State::ready());
    // The group of those found comes before its members, who can still be picked one by one.
    EXPECT_EQ(ids(m.destinations()), (QStringList{"U2,U3", "U2", "U3", "U1", "C2", "G1"}));
    ASSERT_TRUE(m.selected());
    EXPECT_EQ(m.selected()->kind, Kind::group);
    EXPECT_EQ(m.selected()->id, "U2,U3");
}

TEST_F(ShareModelFixture, OnlyTheFirstTwelveAttendeesAreLookedUp)
{
    CapturedLog log;
    QStringList emails;
    for (int i = 1; i <= 13; ++i) {
        emails.append(QStringLiteral("p%1@example.com").arg(i));
        // The ids run from U11 to U23. Without the 10 the first attendee would be U1, the user's
        // own id.
        loader->people.insert(emails.last(), person(QStringLiteral("U%1").arg(i + 10), QStringLiteral("P%1").arg(i)));
    }
    auto &m = make(emails);
    loadNow();
    EXPECT_EQ(loader->lookedUp(), emails.mid(0, 12));
    // Everyone looked up was found, yet no group is chosen in advance, unlike with two people
    // found.
    EXPECT_FALSE(m.selected());
    const auto all = log.flushed(), logged = log.withEvent("share.ready");
    ASSERT_EQ(logged.size(), 1u);
    // Counts all the attendees given, while the next field counts those found among the 12 looked
    // up.
    EXPECT_EQ(field(logged[0], "attendees"), "13");
    EXPECT_EQ(field(logged[0], "attendees_in_slack"), "12");
    EXPECT_EQ(field(logged[0], "preselected"), "none");
}

TEST_F(ShareModelFixture, LookupsFinishingOutOfOrderComeBackInAttendeeOrder)
{
    CapturedLog log;
    // Leaves each lookup open until the test answers it, and resetting the channels does the same
    // for them, so the test decides the order of finishing.
    loader->peopleWait = true;
    loader->channelsNow.reset();
    auto &m = make({"a@example.com", "b@example.com", "c@example.com", "d@example.com"});
    // Two levels: the optional is filled when the load ends, and the pointer inside is null unless
    // it ended with an exception.
    std::optional<std::exception_ptr> done;
    Async::startVoid(m.load(), [&](std::exception_ptr e) { done = e; });
    drainEvents();
    // The channels and every lookup are under way at the same time.
    ASSERT_EQ(loader->channelCalls.size(), 1u);
    ASSERT_EQ(loader->personCalls.size(), 4u);

    // The answers come as d, b, c, a, nearly the reverse of the attendees, so a list built in
    // order of arrival would put U5 before U2.
    loader->personCall("d@example.com")->resolve(person("U5", "Dee"));
    loader->channelCalls[0]->resolve({channel("C9", "design")});
    // One failed lookup must not fail the load: b is left out like somebody not found, and only
    // the log tells the difference.
    loader->personCall("b@example.com")->fail(SlackError::api("ratelimited"));
    drainEvents();
    // The channels are there, but two lookups are still open, and nothing is published until all
    // have ended.
    EXPECT_FALSE(done);
    EXPECT_EQ(m.state(), State::loading());
    loader->personCall("c@example.com")->resolve(std::nullopt);
    loader->personCall("a@example.com")->resolve(person("U2", "Ana"));
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return done.has_value(); }));

    EXPECT_EQ(m.state(), State::ready());
    EXPECT_EQ(ids(m.destinations()), (QStringList{"U2,U5", "U2", "U5", "U1", "C9"}));
    const auto all = log.flushed();
    const auto failed = log.withEvent("share.lookup_failed");
    // Only b is logged. For c the lookup worked and simply found nobody.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::warning);
    EXPECT_EQ(field(failed[0], "slack.code"), "ratelimited");
    // Goes through every entry, not just the failure, because attendees' addresses must not reach
    // the log at all.
    for (const auto &entry : all)
        EXPECT_FALSE(QString::fromUtf8(entry.toJSON()).contains("example.com")) << entry.toJSON().toStdString();
}

TEST_F(ShareModelFixture, LoadFailures)
{
    // Empty strings for offline and slackCode mean that the field must be absent or empty in the
    // log entry.
    struct Case {
        const char *name;
        bool identityFails;
        std::exception_ptr error;
        State state;
        const char *event;
        Log::Level level;
        QString offline;
        QString slackCode;
    };
    const URLError offline(URLError::notConnectedToInternet);
    // A dead token gives the same state whichever call reports it. Being offline is only a
    // warning, while another Slack error is logged as an error, although both end as loadFailed.
    const QList<Case> cases = {
        {"identity with a dead token", true, std::make_exception_ptr(SlackError::api("token_revoked")), State::tokenInvalid(),
         "share.token_invalid", Log::Level::warning, "", "token_revoked"},
        {"channels with a dead token", false, std::make_exception_ptr(SlackError::api("invalid_auth")), State::tokenInvalid(),
         "share.token_invalid", Log::Level::warning, "", "invalid_auth"},
        {"channels offline", false, std::make_exception_ptr(offline), State::loadFailed(offline.description()), "share.load_failed",
         Log::Level::warning, "true", ""},
        {"identity with another Slack error", true, std::make_exception_ptr(SlackError::api("ratelimited")),
         State::loadFailed(SlackError::api("ratelimited").description()), "share.load_failed", Log::Level::error, "", "ratelimited"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        // A fresh loader for each case, so that an error set in one round can't reach the next. It
        // has to be in place before make() and loadNow() use it.
        loader = std::make_shared<FakeShareLoader>();
        loader->identityNow = SlackShareLoading::Identity{"U1", allScopes};
        loader->channelsNow = std::vector<Destination>{channel("C2", "random")};
        auto &m = make({});
        loadNow(); // a good load first: a failed one keeps what it found
        ASSERT_EQ(m.state(), State::ready());
        // Picks something that would not be chosen in advance, so its survival below can't be the
        // work of a new preselection.
        m.setSelected(channel("C2", "random"));
        const auto before = m.destinations();

        // The good values from the first load are still set, so the fake loader has to let the
        // error win over them.
        if (c.identityFails)
            loader->identityErrorNow = c.error;
        else
            loader->channelsErrorNow = c.error;
        loadNow();
        EXPECT_EQ(m.state(), c.state);
        EXPECT_EQ(m.destinations(), before);
        EXPECT_EQ(m.selected(), channel("C2", "random"));
        const auto all = log.flushed();
        const auto logged = log.withEvent(c.event);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].level, c.level);
        EXPECT_EQ(field(logged[0], "offline"), c.offline);
        EXPECT_EQ(field(logged[0], "slack.code"), c.slackCode);
        // A dead token has a state of its own with no text, so there is no message to log.
        // Otherwise the log gets the same text as the state.
        if (c.state.kind == State::Kind::tokenInvalid)
            EXPECT_FALSE(logged[0].msg);
        else
            EXPECT_EQ(logged[0].msg, c.state.text);
    }
}

TEST_F(ShareModelFixture, OnlyTheLatestOfOverlappingLoadsPublishes)
{
    // Every order in which two loads' identity and channel calls can finish.
    for (const bool secondIdentityFirst : {true, false}) {
        // Together with the outer loop this gives four rounds: either load may answer first, and
        // the older one may succeed or fail.
        for (const bool olderFails : {false, true}) {
            SCOPED_TRACE(testing::Message() << "second identity first " << secondIdentityFirst << ", older fails " << olderFails);
            loader = std::make_shared<FakeShareLoader>();
            auto &m = make({});
            int stateChanges = 0;
            QObject::connect(&m, &SlackShareModel::stateChanged, [&] { ++stateChanges; });

            // Both loads start before any answer, so each is stopped at its identity call and the
            // second has already overtaken the first.
            Async::startVoid(m.load());
            Async::startVoid(m.load());
            drainEvents();
            ASSERT_EQ(loader->identityCalls.size(), 2u);
            // Refers to the entry in the loader's list, which is fine because no third load adds
            // to that list in this round.
            auto &older = loader->identityCalls[0];
            auto &newer = loader->identityCalls[1];
            const auto finishOlder = [&] {
                // A dead token is the telling failure: if the older load still published, the
                // state would turn to tokenInvalid.
                if (olderFails)
                    older->fail(SlackError::api("token_revoked"));
                else
                    older->resolve({"U-old", allScopes});
            };
            if (secondIdentityFirst) {
                newer->resolve({"U-new", allScopes});
                drainEvents();
                finishOlder();
            } else {
                finishOlder();
                drainEvents();
                newer->resolve({"U-new", allScopes});
            }
            drainEvents();
            // The older one stopped at its first check: only the newer one fetches channels.
            ASSERT_EQ(loader->channelCalls.size(), 1u);
            loader->channelCalls[0]->resolve({channel("C-new", "new")});
            drainEvents();
            EXPECT_EQ(m.state(), State::ready());
            // Both entries come from the newer load. "U-old" here would mean that the identity of
            // one load was mixed with the channels of another.
            EXPECT_EQ(ids(m.destinations()), (QStringList{"U-new", "C-new"}));
            EXPECT_EQ(stateChanges, 1); // loading was already set: just ready
            // The signal handler refers to stateChanges, a local of this round, so the model has
            // to go before the round ends.
            model.reset();
        }
    }

    // A load overtaken while it waits for its channels publishes nothing, also not its failure.
    for (const bool firstFails : {false, true}) {
        // Here the identity is answered at once, so both loads get as far as their channels and
        // the first is overtaken at this later wait.
        loader = std::make_shared<FakeShareLoader>();
        loader->identityNow = SlackShareLoading::Identity{"U1", allScopes};
        auto &m = make({});
        Async::startVoid(m.load());
        drainEvents();
        ASSERT_EQ(loader->channelCalls.size(), 1u);
        Async::startVoid(m.load());
        drainEvents();
        ASSERT_EQ(loader->channelCalls.size(), 2u);
        // The newer load finishes first and is ready; the older one then ends with something that
        // would show if it were published.
        loader->channelCalls[1]->resolve({channel("C-new", "new")});
        drainEvents();
        ASSERT_EQ(m.state(), State::ready());
        if (firstFails)
            loader->channelCalls[0]->fail(SlackError::api("token_revoked"));
        else
            loader->channelCalls[0]->resolve({channel("C-old", "old")});
        drainEvents();
        EXPECT_EQ(m.state(), State::ready());
        EXPECT_EQ(ids(m.destinations()), (QStringList{"U1", "C-new"}));
        model.reset();
    }
}

TEST_F(ShareModelFixture, AReloadKeepsAPickThatStillExists)
{
    loader->people = {{"ana@example.com", person("U2", "Ana")}};
    auto &m = make({"ana@example.com"});
    int selectionChanges = 0;
    // Counts signals rather than looking only at the value, because a selection that was dropped
    // and set again would end up the same.
    QObject::connect(&m, &SlackShareModel::selectedChanged, [&] { ++selectionChanges; });
    loadNow();
    m.setSelected(channel("C2", "random"));
    m.setQuery("ran");
    // The first load and the pick have raised the count, and only the reloads are of interest.
    selectionChanges = 0;

    // Ana is still found and would be chosen in advance, but a pick that is still in the list
    // comes first and causes no signal.
    loadNow();
    EXPECT_EQ(m.selected(), channel("C2", "random"));
    EXPECT_EQ(selectionChanges, 0);
    EXPECT_EQ(m.query(), "ran");

    // The channel is gone: the destination chosen in advance takes its place.
    loader->channelsNow = std::vector<Destination>{channel("C3", "other")};
    loadNow();
    EXPECT_EQ(m.selected(), person("U2", "Ana"));
    EXPECT_EQ(selectionChanges, 1);

    // Without one, nothing is selected.
    m.setSelected(channel("C3", "other"));
    // With no people and no channels left, only the user's own entry remains, and that is not
    // chosen on its own.
    loader->people.clear();
    loader->channelsNow = std::vector<Destination>{};
    loadNow();
    EXPECT_FALSE(m.selected());
}

// --- Sending ---

class ShareSendFixture : public ShareModelFixture {
protected:
    // Loads through the fake loader but posts to the fake server, since only the base URL leads
    // there. The pick need not be in the loaded list: the loader finds no people here, yet tests
    // pass some. Replies set by a test after this call replace the ones set here.
    SlackShareModel &readyModel(std::optional<Destination> pick)
    {
        slack.on("chat.postMessage", FakeSlackServer::ok({{"channel", "D77"}, {"ts", "1700000000.000100"}}));
        slack.on("chat.getPermalink", FakeSlackServer::ok({{"permalink", "https://acme.slack.com/archives/D77/p1"}}));
        slack.on("conversations.open", FakeSlackServer::ok({{"channel", QJsonObject{{"id", "D77"}}}}));
        auto &m = make({"ana@example.com"}, slack.baseUrl());
        loadNow();
        m.setSelected(pick);
        return m;
    }

    // Lives until after TearDown() has released the model, so sending still has a server while
    // pending events run.
    FakeSlackServer slack;
};

TEST_F(ShareSendFixture, ToMyselfPostsWithoutOpeningAConversation)
{
    CapturedLog log;
    auto &m = readyModel(me());
    await(m.send());
    EXPECT_EQ(m.state(), State::sent(QUrl("https://acme.slack.com/archives/D77/p1")));
    EXPECT_EQ(slack.count("conversations.open"), 0);
    ASSERT_EQ(slack.count("chat.postMessage"), 1);
    const QJsonObject body = FakeSlackServer::jsonBody(slack.requests("chat.postMessage").first());
    // The user's own id serves directly as the channel, which is why no conversation is opened
    // first.
    EXPECT_EQ(body.value("channel"), "U1");
    EXPECT_EQ(body.value("text"), "*Weekly sync*\nNotes");
    EXPECT_EQ(slack.requests("chat.postMessage").first().header("Authorization"), "Bearer " + token);

    const auto all = log.flushed(), sent = log.withEvent("share.sent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].level, Log::Level::notice);
    EXPECT_EQ(field(sent[0], "to"), "me");
    // Counts the whole text with its markup: 13 for "*Weekly sync*", 1 for the line break and 5
    // for "Notes".
    EXPECT_EQ(field(sent[0], "chars"), "19");
    EXPECT_EQ(field(sent[0], "meeting"), "m-ref-1");
    // The time taken comes from the fake clock, which nobody moves forward here, so it is exactly
    // 0.
    EXPECT_EQ(field(sent[0], "ms"), "0");
    EXPECT_EQ(field(sent[0], "link"), "true");
    for (const auto &entry : all)
        EXPECT_FALSE(QString::fromUtf8(entry.toJSON()).contains(token));
}

TEST_F(ShareSendFixture, ToAGroupOpensOneConversationForAllItsMembers)
{
    auto &m = readyModel(Destination::group({person("U2", "Ana"), person("U3", "Bo")}));
    await(m.send());
    EXPECT_EQ(m.state().kind, State::Kind::sent);
    ASSERT_EQ(slack.count("conversations.open"), 1);
    // One call with both ids gives one shared conversation. The message then goes to the id in the
    // reply, D77, and not to the group's own "U2,U3".
    EXPECT_EQ(FakeSlackServer::jsonBody(slack.requests("conversations.open").first()), (QJsonObject{{"users", "U2,U3"}}));
    EXPECT_EQ(FakeSlackServer::jsonBody(slack.requests("chat.postMessage").first()).value("channel"), "D77");
}

TEST_F(ShareSendFixture, ToAChannelPostsThereAndCopesWithoutALink)
{
    CapturedLog log;
    auto &m = readyModel(channel("C2", "random"));
    // Set after readyModel(), which would otherwise overwrite it with a working link. By the time
    // the link is asked for the message is posted, so the failure costs only the link and the
    // state is still sent.
    slack.on("chat.getPermalink", FakeSlackServer::error("message_not_found"));
    await(m.send());
    EXPECT_EQ(m.state(), State::sent(std::nullopt));
    EXPECT_EQ(FakeSlackServer::jsonBody(slack.requests("chat.postMessage").first()).value("channel"), "C2");
    const auto all = log.flushed(), sent = log.withEvent("share.sent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(field(sent[0], "link"), "false");
    EXPECT_EQ(field(sent[0], "to"), "channel");
}

TEST_F(ShareSendFixture, AFailedPostCanBeSentAgain)
{
    CapturedLog log;
    auto &m = readyModel(channel("C2", "random"));
    slack.on("chat.postMessage", FakeSlackServer::error("not_in_channel"));
    await(m.send());
    EXPECT_EQ(m.state(), State::failed("You can't post in that channel. Pick another, or post to yourself."));
    // The pick stays after a failure, so the next send() goes to the same channel without choosing
    // again.
    EXPECT_EQ(m.selected(), channel("C2", "random"));
    auto all = log.flushed();
    auto failed = log.withEvent("share.failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::error);
    EXPECT_EQ(field(failed[0], "to"), "channel");
    EXPECT_EQ(field(failed[0], "meeting"), "m-ref-1");
    EXPECT_EQ(field(failed[0], "slack.code"), "not_in_channel");

    slack.on("chat.postMessage", FakeSlackServer::rateLimited("30"));
    // Sending is allowed from the failed state. A second failure replaces the text of the first,
    // so the user sees the latest reason.
    await(m.send());
    EXPECT_EQ(m.state(), State::failed("Slack rate limit reached. Try again in a minute."));

    slack.on("chat.postMessage", FakeSlackServer::ok({{"channel", "C2"}, {"ts", "1.2"}}));
    await(m.send());
    EXPECT_EQ(m.state().kind, State::Kind::sent);
}

TEST_F(ShareSendFixture, OpeningTheConversationCanFailToo)
{
    auto &m = readyModel(person("U2", "Ana"));
    // A person needs an open conversation before the post. When that step fails there is no
    // channel to post to, so sending ends there with the same kind of message as a failed post.
    slack.on("conversations.open", FakeSlackServer::error("missing_scope"));
    await(m.send());
    EXPECT_EQ(m.state(), State::failed("Reconnect Slack to allow sharing."));
    EXPECT_EQ(slack.count("chat.postMessage"), 0);
}

TEST_F(ShareSendFixture, WithoutATokenOrASelectionNothingHappens)
{
    auto &m = readyModel(std::nullopt);
    Log::shared().flush(); // the load's entries are not this test's
    CapturedLog log;
    await(m.send());
    EXPECT_EQ(m.state(), State::ready());

    m.setSelected(me());
    // The fake loader still counts as connected, so only the keyring lacks the token. send() reads
    // it at the moment of sending, not from the load.
    keychain().setString(std::nullopt, SlackShareModel::tokenKey);
    await(m.send());
    EXPECT_EQ(m.state(), State::ready());
    EXPECT_EQ(slack.count("chat.postMessage"), 0);
    // Covers both attempts: without a pick or without a token, send() leaves no trace in the log
    // either.
    EXPECT_TRUE(log.flushed().empty());
}

TEST_F(ShareSendFixture, PressingSendTwicePostsOnce)
{
    auto &m = readyModel(person("U2", "Ana"));
    FakeSlackServer::Response slow = FakeSlackServer::ok({{"channel", QJsonObject{{"id", "D77"}}}});
    // Holds the first send at opening the conversation, so the second press surely comes while it
    // is under way.
    slow.delayMs = 100;
    slack.on("conversations.open", slow);
    std::optional<std::exception_ptr> first;
    Async::startVoid(m.send(), [&](std::exception_ptr e) { first = e; });
    // The state is already sending when startVoid() returns, before any reply has come. The second
    // press relies on that; a state set later would let two posts through.
    EXPECT_EQ(m.state(), State::sending());
    await(m.send()); // ends at once: a post is under way
    // The second call must leave the state alone, since it still belongs to the first.
    EXPECT_EQ(m.state(), State::sending());
    ASSERT_TRUE(QuorvantaTest::spinUntil([&] { return first.has_value(); }));
    EXPECT_EQ(m.state().kind, State::Kind::sent);
    EXPECT_EQ(slack.count("chat.postMessage"), 1);
    EXPECT_EQ(slack.count("conversations.open"), 1);

    // Once sent, another press posts again (the window decides whether to offer it).
    await(m.send());
    // The count covers the whole test: one post from the double press and one from this press.
    EXPECT_EQ(slack.count("chat.postMessage"), 2);
}

TEST(SlackShareModelMessage, PostingErrorsInTheUsersWords)
{
    struct Case {
        std::exception_ptr error;
        QString text;
    };
    const QString channelText = "You can't post in that channel. Pick another, or post to yourself.";
    const QString reconnect = "Reconnect Slack to allow sharing.";
    // Codes are compared exactly: "Not_In_Channel" with capitals doesn't get the channel text and
    // falls back to the error's own description, as does an error from the network instead of
    // Slack.
    const QList<Case> cases = {
        {std::make_exception_ptr(SlackError::api("not_in_channel")), channelText},
        {std::make_exception_ptr(SlackError::api("channel_not_found")), channelText},
        {std::make_exception_ptr(SlackError::api("missing_scope")), reconnect},
        {std::make_exception_ptr(SlackError::api("not_allowed_token_type")), reconnect},
        {std::make_exception_ptr(SlackError::api("Not_In_Channel")), SlackError::api("Not_In_Channel").description()},
        {std::make_exception_ptr(SlackError::api("ratelimited")), "Slack rate limit reached. Try again in a minute."},
        {std::make_exception_ptr(URLError(URLError::timedOut)), URLError(URLError::timedOut).description()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SlackShareModel::message(c.error), c.text);
}
