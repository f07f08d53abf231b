// The recipient field's behaviour: what it offers, which face it shows, and
// what keys, clicks and the pointer do to the highlight, the list and the
// share model's query and choice.
#include "Services/Slack/FakeShareLoader.h"

#include "Presentation/RecipientFieldState.h"
#include "Presentation/ShareNoteContent.h"
#include "Services/Slack/SlackShareModel.h"
#include "Support/Keychain.h"
#include "testkit/AwaitTask.h"
#include "testkit/CapturingReporter.h"
#include "testkit/MemorySecretStore.h"

#include <gtest/gtest.h>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace RecipientFieldStateTestCases {

using QuorvantaTest::await;
using SlackShare::Destination;
using Face = RecipientFieldState::Face;
using Key = RecipientFieldState::Key;
using Kind = Destination::Kind;

namespace {

const QSet<QString> allScopes = {"chat:write", "channels:read", "groups:read", "users:read", "users:read.email", "im:write", "mpim:write"};

// A share model loaded with the user's own entry and `channels` channels
// named "chan-00", "chan-01", … and, when given, one attendee found in Slack.
std::shared_ptr<SlackShareModel> loadedModel(int channels, std::optional<Destination> attendee = std::nullopt)
{
    auto loader = std::make_shared<SlackTest::FakeShareLoader>();
    loader->identityNow = SlackShareLoading::Identity{"U1", allScopes};
    std::vector<Destination> list;
    for (int i = 0; i < channels; ++i)
        list.push_back(Destination{QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')),
                                   QStringLiteral("chan-%1").arg(i, 2, 10, QLatin1Char('0')),
                                   i % 5 == 4 ? Kind::privateChannel : Kind::channel, std::nullopt});
    loader->channelsNow = list;
    QStringList emails;
    if (attendee) {
        loader->people.insert("ana@example.com", *attendee);
        emails.append("ana@example.com");
    }
    auto keyring = std::make_shared<MemorySecretStore>();
    auto model = SlackShareModel::create("text", "ref", emails, [loader] { return loader; }, SlackService::defaultBaseURL(),
                                         {}, Keychain(keyring));
    await(model->load());
    return model;
}

const Destination ana{"U2", "Ana Lee", Kind::person, QUrl("https://img.example.com/ana.png")};

} // namespace

TEST(RecipientFieldState, OffersAtMostFiftyAndSizesTheListForEightRows)
{
    struct Case {
        int channels;
        QString query;
        size_t offered;
        int height;
    };
    // The user's own entry comes on top of the channels.
    const Case cases[] = {
        {2, "chan", 2, 2 * 32 + 12},
        {2, "", 3, 3 * 32 + 12}, // 108
        {7, "", 8, 8 * 32 + 12}, // 268
        {120, "", 50, 268},
        {120, "chan-119", 1, 32 + 12}, // past the fiftieth: reached only by a narrower query
        {3, "zzz", 0, 12},
    };
    for (const auto &c : cases) {
        auto model = loadedModel(c.channels);
        RecipientFieldState state(*model);
        model->setQuery(c.query);
        const auto results = state.results();
        EXPECT_EQ(results.size(), c.offered) << c.channels << " " << c.query.toStdString();
        EXPECT_EQ(RecipientFieldState::listHeight(int(results.size())), c.height) << c.channels;
    }
}

TEST(RecipientFieldState, KeysMoveTheHighlightWithinTheResultsAndNeverWrap)
{
    struct Case {
        const char *name;
        std::vector<Key> keys;
        int highlighted;
    };
    // Three results: the user's own entry and two channels.
    const Case cases[] = {
        {"down twice", {Key::down, Key::down}, 2},
        {"down past the last row stays", {Key::down, Key::down, Key::down, Key::down}, 2},
        {"up on the first row stays", {Key::up}, 0},
        {"down then up", {Key::down, Key::up}, 0},
    };
    for (const auto &c : cases) {
        auto model = loadedModel(2);
        RecipientFieldState state(*model);
        state.appeared();
        for (Key key : c.keys)
            EXPECT_TRUE(state.key(key)) << c.name;
        EXPECT_EQ(state.highlighted(), c.highlighted) << c.name;
        EXPECT_TRUE(state.isOpen()) << c.name;
    }

    // With nothing matching the arrows change nothing and are still taken.
    auto model = loadedModel(2);
    RecipientFieldState state(*model);
    state.appeared();
    state.edit("nothing like it");
    EXPECT_FALSE(state.showsList());
    EXPECT_TRUE(state.key(Key::down));
    EXPECT_TRUE(state.key(Key::up));
    EXPECT_EQ(state.highlighted(), 0);
    // Return picks nothing.
    EXPECT_TRUE(state.key(Key::returnKey));
    EXPECT_FALSE(model->selected());
}

TEST(RecipientFieldState, TypingPutsTheHighlightBackOnTheFirstRowAndOpensTheList)
{
    auto model = loadedModel(9);
    RecipientFieldState state(*model);
    state.appeared();
    for (int i = 0; i < 4; ++i)
        state.key(Key::down);
    EXPECT_EQ(state.highlighted(), 4);
    state.key(Key::escape); // query already empty: the list closes
    EXPECT_FALSE(state.isOpen());
    state.edit("c");
    EXPECT_EQ(state.highlighted(), 0);
    EXPECT_TRUE(state.isOpen());
    // An equal value is no change.
    state.key(Key::down);
    state.edit("c");
    EXPECT_EQ(state.highlighted(), 1);
}

TEST(RecipientFieldState, FacesFollowTheChoiceAndTheList)
{
    auto model = loadedModel(3, ana); // ana is chosen in advance
    RecipientFieldState state(*model);
    state.appeared();
    EXPECT_EQ(state.face(), Face::chip);
    EXPECT_FALSE(state.isOpen());

    // Clicking the chip: the empty input, the full list, the first row, the old choice kept.
    model->setQuery("stale");
    state.startSearch();
    EXPECT_EQ(state.face(), Face::input);
    EXPECT_EQ(model->query(), "");
    EXPECT_TRUE(state.showsList());
    EXPECT_EQ(state.results().size(), 5u);
    EXPECT_EQ(state.highlighted(), 0);
    ASSERT_TRUE(model->selected());
    EXPECT_EQ(model->selected()->id, "U2");

    // Escape abandons the search and goes back to the earlier choice, even with text typed.
    state.edit("chan");
    EXPECT_TRUE(state.key(Key::escape));
    EXPECT_EQ(state.face(), Face::chip);
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->selected()->id, "U2");
    // The list is closed: a further Escape is the window's.
    EXPECT_FALSE(state.key(Key::escape));
}

TEST(RecipientFieldState, EscapeWithoutAChoiceClearsTheTextThenClosesTheList)
{
    auto model = loadedModel(3);
    RecipientFieldState state(*model);
    state.appeared();
    EXPECT_EQ(state.face(), Face::input);
    EXPECT_TRUE(state.isOpen());
    state.edit("chan-02");
    EXPECT_EQ(state.results().size(), 1u);

    // The text goes; its change opens the list again on every destination.
    EXPECT_TRUE(state.key(Key::escape));
    EXPECT_EQ(model->query(), "");
    EXPECT_TRUE(state.isOpen());
    EXPECT_EQ(state.results().size(), 4u);
    EXPECT_EQ(state.highlighted(), 0);
    // The query is already empty: the list closes and the empty input stays.
    EXPECT_TRUE(state.key(Key::escape));
    EXPECT_FALSE(state.isOpen());
    EXPECT_EQ(state.face(), Face::input);
    // Further Escapes are still the field's: nothing changes, and the window
    // never sees them.
    EXPECT_TRUE(state.key(Key::escape));
    EXPECT_FALSE(state.isOpen());
    EXPECT_EQ(state.face(), Face::input);
    EXPECT_EQ(model->query(), "");
    // Return in the input still picks the highlighted result.
    state.key(Key::returnKey);
    ASSERT_TRUE(model->selected());
    EXPECT_EQ(model->selected()->kind, Kind::me);
}

TEST(RecipientFieldState, PickingChoosesClosesAndLogsOnlyTheKind)
{
    QuorvantaTest::CapturedLog log;
    auto model = loadedModel(5);
    RecipientFieldState state(*model);
    state.appeared();
    state.edit("chan-04"); // a private channel
    state.key(Key::returnKey);
    ASSERT_TRUE(model->selected());
    EXPECT_EQ(model->selected()->id, "C04");
    EXPECT_EQ(model->query(), "");
    EXPECT_FALSE(state.isOpen());
    EXPECT_EQ(state.face(), Face::chip);

    log.flushed();
    const auto entries = log.withEvent("share.recipient");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Log::Level::info);
    EXPECT_EQ(entries[0].cat, Log::Category::slack);
    EXPECT_FALSE(entries[0].msg);
    ASSERT_TRUE(entries[0].fields);
    EXPECT_EQ(*entries[0].fields, (QMap<QString, QString>{{"kind", "private_channel"}}));

    // Typing after moving the highlight puts it back on the first row.
    state.startSearch();
    for (int i = 0; i < 5; ++i)
        state.key(Key::down);
    EXPECT_EQ(state.highlighted(), 5);
    model->setQuery("chan-0"); // typing resets it …
    EXPECT_EQ(state.highlighted(), 0);
}

TEST(RecipientFieldState, PointerRowsAndKeyboardRowAreTintedTogether)
{
    auto model = loadedModel(3);
    RecipientFieldState state(*model);
    state.appeared();
    const auto results = state.results();
    // Entering B before leaving A leaves B hovered.
    state.hoverEntered(results[1].id);
    state.hoverEntered(results[2].id);
    state.hoverLeft(results[1].id);
    ASSERT_TRUE(state.hovered());
    EXPECT_EQ(*state.hovered(), results[2].id);
    EXPECT_TRUE(state.isTinted(0, results[0].id)); // the keyboard row
    EXPECT_FALSE(state.isTinted(1, results[1].id));
    EXPECT_TRUE(state.isTinted(2, results[2].id)); // the pointer row
    // Hovering moves neither the highlight nor anything else.
    EXPECT_EQ(state.highlighted(), 0);
    state.hoverLeft(results[2].id);
    EXPECT_FALSE(state.hovered());

    // A click on a row other than the highlighted one picks the clicked row.
    state.pick(results[2]);
    EXPECT_EQ(model->selected()->id, results[2].id);
}

TEST(RecipientFieldState, KindIcons)
{
    const std::pair<Kind, QString> cases[] = {
        {Kind::me, "person"}, {Kind::person, "person"}, {Kind::group, "person.2"},
        {Kind::channel, "number"}, {Kind::privateChannel, "lock"},
    };
    for (const auto &[kind, symbol] : cases)
        EXPECT_EQ(RecipientFieldState::icon(kind), symbol) << Destination::rawValue(kind).toStdString();
}

TEST(ShareNoteContent, ScreensPromptsAndTheSendRules)
{
    using State = SlackShareModel::State;
    using Screen = ShareNoteContent::Screen;
    const std::pair<State, Screen> screens[] = {
        {State::loading(), Screen::loading},
        {State::notConnected(), Screen::connect},
        {State::needsReconnect(), Screen::connect},
        {State::tokenInvalid(), Screen::connect},
        {State::loadFailed("offline"), Screen::loadFailed},
        {State::ready(), Screen::form},
        {State::sending(), Screen::form},
        {State::failed("no"), Screen::form},
        {State::sent(std::nullopt), Screen::sent},
    };
    for (const auto &[state, screen] : screens)
        EXPECT_EQ(ShareNoteContent::screen(state), screen) << int(state.kind);

    EXPECT_EQ(ShareNoteContent::connectPrompt(State::notConnected())->button, "Sign In with Slack…");
    EXPECT_EQ(ShareNoteContent::connectPrompt(State::tokenInvalid())->button, "Reconnect Slack…");
    EXPECT_FALSE(ShareNoteContent::connectPrompt(State::ready()));

    // channelsUnavailable, peopleUnavailable, has attendees → notice
    const std::tuple<bool, bool, bool, bool> notices[] = {
        {false, false, true, false}, {true, false, false, true}, {false, true, true, true}, {false, true, false, false},
    };
    for (const auto &[channels, people, attendees, shows] : notices)
        EXPECT_EQ(ShareNoteContent::showsReconnectNotice(channels, people, attendees), shows);

    // state, selection, picker open → Return sends
    const std::tuple<State, bool, bool, bool> returns[] = {
        {State::ready(), true, false, true},   {State::ready(), true, true, false}, {State::ready(), false, false, false},
        {State::sending(), true, false, false}, {State::failed("x"), true, false, true},
        {State::sent(std::nullopt), true, false, false},
    };
    for (const auto &[state, selected, open, sends] : returns)
        EXPECT_EQ(ShareNoteContent::returnSends(state, selected, open), sends) << int(state.kind) << selected << open;
}

} // namespace RecipientFieldStateTestCases
