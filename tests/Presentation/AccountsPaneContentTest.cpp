/*
 * Pins how the accounts pane turns one Input, a plain snapshot of the Google and Slack state, into
 * a section with a header, ordered rows and an optional error or caption. Small builders make the
 * common inputs and each test changes the few fields it is about. Two tables cover which rows a
 * state shows, one for Google and one for Slack; the other tests look inside the rows and headers
 * at actions, badges and fallback texts.
 */
#include "Presentation/AccountsPaneContent.h"

#include "Auth/GoogleAuth.h"

#include <gtest/gtest.h>

namespace {

using Input = AccountsPaneContent::Input;
using RowKind = AccountsPaneContent::RowKind;
using Action = AccountsPaneContent::Action;
using Kind = StatusBadgeContent::Kind;

// The full grant: with all three scopes present the pane has no directory row and no badge marked
// off.
QSet<QString> allScopes()
{
    return {GoogleAuth::calendarScope, GoogleAuth::gmailScope, GoogleAuth::directoryScope};
}

// Defaults to the full grant, so a test takes a permission away by passing a smaller set.
Input signedIn(QSet<QString> scopes = allScopes())
{
    Input in;
    in.isGoogleSignedIn = true;
    in.googleEmail = QStringLiteral("mina@tarvel.example");
    in.googleProfileName = QStringLiteral("Mina Park");
    in.googleScopes = std::move(scopes);
    return in;
}

// Takes the Input by value and fills only the Slack fields, so the caller's copy and any Google
// state in it stay as they were.
Input withSlack(Input in)
{
    in.slackAccount = QStringLiteral("Mina (Tarvel)");
    in.slackName = QStringLiteral("Mina Park");
    in.slackTeam = QStringLiteral("Tarvel");
    return in;
}

// One row of the Google table. A null error means the section must have no error at all, which is
// not the same as an empty text.
struct GoogleCase {
    const char *name;
    Input input;
    QString status;
    Kind kind;
    QList<RowKind> rows;
    std::optional<QString> error;
};

// Each Google state of the pane: the header badge, the rows in order, the error line.
TEST(AccountsPaneContent, GoogleStatesChooseTheirRows)
{
    // Both errors are set so the table shows which one wins: signed out, the section takes
    // errorMessage and ignores googleSignInError.
    Input signedOutWithErrors;
    signedOutWithErrors.errorMessage = QStringLiteral("You're offline.");
    signedOutWithErrors.googleSignInError = QStringLiteral("stale sign-in error");
    Input signingIn;
    signingIn.isGoogleSigningIn = true;
    // The reverse of the signed-out case: once signed in, googleSignInError is shown and
    // errorMessage is ignored.
    Input signedInWithErrors = signedIn();
    signedInWithErrors.errorMessage = QStringLiteral("stale schedule message");
    signedInWithErrors.googleSignInError = QStringLiteral("The sign-in was refused.");
    // Signed in and signing in at once, as when a missing scope is being granted. The rows must
    // stay those of a signed-in account and not collapse to the single waiting row.
    Input allowing = signedIn({GoogleAuth::calendarScope, GoogleAuth::gmailScope});
    allowing.isGoogleSigningIn = true;

    const GoogleCase cases[] = {
        {"signed out", Input{}, "Not connected", Kind::off, {RowKind::signIn}, std::nullopt},
        {"signed out with errors", signedOutWithErrors, "Not connected", Kind::off, {RowKind::signIn},
         QStringLiteral("You're offline.")},
        {"signing in", signingIn, "Not connected", Kind::off, {RowKind::waiting}, std::nullopt},
        {"signed in", signedIn(), "Connected", Kind::ok, {RowKind::access, RowKind::account}, std::nullopt},
        {"signed in with errors", signedInWithErrors, "Connected", Kind::ok, {RowKind::access, RowKind::account},
         QStringLiteral("The sign-in was refused.")},
        {"no directory", signedIn({GoogleAuth::calendarScope, GoogleAuth::gmailScope}), "Connected", Kind::ok,
         {RowKind::access, RowKind::directory, RowKind::account}, std::nullopt},
        {"allowing the directory", allowing, "Connected", Kind::ok,
         {RowKind::access, RowKind::directory, RowKind::account}, std::nullopt},
    };
    for (const auto &c : cases) {
        // Adds the case name to a failure message, since the expectations below are shared by the
        // whole table.
        SCOPED_TRACE(c.name);
        const auto section = AccountsPaneContent::google(c.input);
        EXPECT_EQ(section.header.status.text, c.status);
        EXPECT_EQ(section.header.status.kind, c.kind);
        EXPECT_EQ(section.kinds(), c.rows);
        EXPECT_EQ(section.error, c.error);
    }
}

TEST(AccountsPaneContent, GoogleRowsCarryTheirActions)
{
    const auto signedOut = AccountsPaneContent::google(Input{});
    EXPECT_EQ(signedOut.rows[0].action, Action::googleSignIn);
    EXPECT_TRUE(signedOut.rows[0].prominent);
    EXPECT_TRUE(signedOut.rows[0].enabled);

    // Without a configured client the sign-in row is still there but disabled. A default Input
    // counts as configured, as the enabled row above shows.
    Input noClient;
    noClient.googleConfigured = false;
    EXPECT_FALSE(AccountsPaneContent::google(noClient).rows[0].enabled);

    Input waiting;
    waiting.isGoogleSigningIn = true;
    const auto row = AccountsPaneContent::google(waiting).rows[0];
    EXPECT_TRUE(row.progress);
    EXPECT_EQ(row.action, Action::googleCancel);

    // Lacking the directory scope is enough to get the directory row, which offers the ordinary
    // Google sign-in again.
    Input allowing = signedIn({GoogleAuth::calendarScope});
    const auto offer = AccountsPaneContent::google(allowing);
    EXPECT_EQ(offer.row(RowKind::directory)->action, Action::googleSignIn);
    EXPECT_FALSE(offer.row(RowKind::directory)->progress);
    // The same account while the grant is pending: the directory row shows progress and turns into
    // a cancel, while the account row keeps its sign-out.
    allowing.isGoogleSigningIn = true;
    const auto during = AccountsPaneContent::google(allowing);
    EXPECT_TRUE(during.row(RowKind::directory)->progress);
    EXPECT_EQ(during.row(RowKind::directory)->action, Action::googleCancel);
    EXPECT_EQ(during.row(RowKind::account)->action, Action::googleSignOut);
    EXPECT_TRUE(during.row(RowKind::account)->destructive);
}

TEST(AccountsPaneContent, AccessBadgesFollowTheGrantedScopes)
{
    const auto all = AccountsPaneContent::google(signedIn()).row(RowKind::access)->badges;
    EXPECT_EQ(all, (QList<StatusBadgeContent::Badge>{{"Calendar", Kind::ok}, {"Gmail", Kind::ok}, {"Directory", Kind::ok}}));

    // A scope that only resembles the granted one does not count.
    const auto partial = AccountsPaneContent::google(
                             signedIn({GoogleAuth::calendarScope, QStringLiteral("https://www.googleapis.com/auth/gmail")}))
                             .row(RowKind::access)
                             ->badges;
    // A missing scope keeps its badge in place, with "off" added to the text and a warning kind,
    // so the list always has three entries in the same order.
    EXPECT_EQ(partial, (QList<StatusBadgeContent::Badge>{
                           {"Calendar", Kind::ok}, {"Gmail off", Kind::warning}, {"Directory off", Kind::warning}}));
}

TEST(AccountsPaneContent, GoogleHeaderFallsBackFromNameToAddressToGoogle)
{
    const auto full = AccountsPaneContent::google(signedIn()).header;
    EXPECT_EQ(full.title, "Mina Park");
    EXPECT_EQ(full.detail, "mina@tarvel.example");
    EXPECT_EQ(full.account, (AccountsPaneContent::Account{"Mina Park", std::nullopt}));

    // Without a profile name the two texts part ways: the title goes straight to "Google", while
    // the account name falls back to the address first.
    Input noProfile = signedIn();
    noProfile.googleProfileName.reset();
    const auto addressOnly = AccountsPaneContent::google(noProfile).header;
    EXPECT_EQ(addressOnly.title, "Google");
    EXPECT_EQ(addressOnly.account->name, "mina@tarvel.example");

    // The name is already gone from this Input, so now neither is left and the account name
    // reaches its last fallback, "Google".
    noProfile.googleEmail.reset();
    const auto nothing = AccountsPaneContent::google(noProfile).header;
    EXPECT_EQ(nothing.detail, "Signed in");
    EXPECT_EQ(nothing.account->name, "Google");

    // Signed out, the detail says what access would be asked for, and there is no account to draw.
    const auto out = AccountsPaneContent::google(Input{}).header;
    EXPECT_EQ(out.detail, "Calendar and Gmail, read-only");
    EXPECT_FALSE(out.account);
}

// One row of the Slack table. It holds no expected error, because the section must repeat the
// input's slackError unchanged.
struct SlackCase {
    const char *name;
    Input input;
    QString status;
    Kind kind;
    QList<RowKind> rows;
    bool caption;
};

// Each Slack state: connecting, connected, token invalid (and reconnecting), failed, unavailable.
TEST(AccountsPaneContent, SlackStatesChooseTheirRows)
{
    Input connecting;
    connecting.isSlackSigningIn = true;
    // Starts from a connected account, because the invalid state keeps the account row below the
    // reconnect row.
    Input invalid = withSlack(Input{});
    invalid.slackNeedsReconnect = true;
    // A copy of the invalid state with a sign-in running. It must keep the reconnect and account
    // rows, where a first connection shows only the waiting row.
    Input reconnecting = invalid;
    reconnecting.isSlackSigningIn = true;
    Input failed;
    failed.slackError = QStringLiteral("Slack didn't answer.");
    // Unlike Google, which keeps a disabled button, an unconfigured Slack has no rows at all and
    // shows a caption in their place.
    Input unavailable;
    unavailable.slackConfigured = false;

    const SlackCase cases[] = {
        {"not connected", Input{}, "Not connected", Kind::off, {RowKind::signIn}, false},
        {"connecting", connecting, "Not connected", Kind::off, {RowKind::waiting}, false},
        {"connected", withSlack(Input{}), "Connected", Kind::ok, {RowKind::account}, false},
        {"token invalid", invalid, "Reconnect needed", Kind::warning, {RowKind::reconnect, RowKind::account}, false},
        {"reconnecting", reconnecting, "Reconnect needed", Kind::warning, {RowKind::reconnect, RowKind::account}, false},
        {"failed", failed, "Not connected", Kind::off, {RowKind::signIn}, false},
        {"no relay", unavailable, "Not connected", Kind::off, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto section = AccountsPaneContent::slack(c.input);
        EXPECT_EQ(section.header.status.text, c.status);
        EXPECT_EQ(section.header.status.kind, c.kind);
        EXPECT_EQ(section.kinds(), c.rows);
        EXPECT_EQ(section.caption.has_value(), c.caption);
        // Holds for all cases: null stays null, and only the failed case carries a text.
        EXPECT_EQ(section.error, c.input.slackError);
    }

    // Assigning through the dereference copies the row. The section is a temporary that ends with
    // this statement, so a reference into it would dangle.
    const auto reconnectRow = *AccountsPaneContent::slack(invalid).row(RowKind::reconnect);
    EXPECT_EQ(reconnectRow.action, Action::slackSignIn);
    EXPECT_FALSE(reconnectRow.progress);
    const auto busyRow = *AccountsPaneContent::slack(reconnecting).row(RowKind::reconnect);
    EXPECT_TRUE(busyRow.progress);
    // While reconnecting, the row has progress and no button, so a second sign-in cannot be
    // started from it.
    EXPECT_FALSE(busyRow.button);
}

TEST(AccountsPaneContent, SlackHeaderAndFooter)
{
    const auto full = AccountsPaneContent::slack(withSlack(Input{})).header;
    EXPECT_EQ(full.title, "Mina Park");
    EXPECT_EQ(full.detail, "Tarvel · Slack");

    // With only the combined label known, the label moves to the detail, and title and account
    // name both fall back to "Slack".
    Input labelOnly;
    labelOnly.slackAccount = QStringLiteral("Mina (Tarvel)");
    const auto label = AccountsPaneContent::slack(labelOnly).header;
    EXPECT_EQ(label.title, "Slack");
    EXPECT_EQ(label.detail, "Mina (Tarvel)");
    EXPECT_EQ(label.account->name, "Slack");

    EXPECT_FALSE(AccountsPaneContent::slack(Input{}).header.account);

    // The footer takes its day count from the setting and is present even with no Slack account
    // connected.
    Input sixty;
    sixty.slackSearchDays = 60;
    EXPECT_TRUE(AccountsPaneContent::slack(sixty).footer->contains("last 60 days"));
}

} // namespace
