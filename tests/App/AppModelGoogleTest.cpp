/*
 * Follows a Google account through the model: sign-in, failure, cancelling, switch and sign-out,
 * and what each does to files, settings, meetings and log. Most tests give the fake account a
 * credential or an error, start the sign-in, and spin until isGoogleSigningIn() is false before
 * they look. Two run the real GoogleAuth against a fake OAuth server instead. The reference stored
 * under accountLastRefKey ties them together: it is compared with the new address to decide
 * whether the earlier account's data is wiped. Log entries are read only after log.flushed().
 */
#include "AppModelFixture.h"

#include "App/AppActions.h"
#include "Auth/AuthError.h"
#include "Auth/GoogleAuthTestSupport.h"
#include "Models/ScheduleStore.h"
#include "Support/Log.h"
#include "Support/URLError.h"

#include <QDir>
#include <QFile>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace AppModelGoogleTestCases {

using namespace AppTest;

namespace {

const QString other = QStringLiteral("lee@elsewhere.test");

// Adds a count of the popover requests, file helpers and two ways to sign in: through the fake
// account or the real GoogleAuth.
class GoogleAccount : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        // The hook is global and the lambda holds `this`, so TearDown() must clear it before the
        // fixture is destroyed.
        AppActions::openPopover = [this] { ++popoverOpened; };
    }
    void TearDown() override
    {
        AppActions::openPopover = nullptr;
        AppModelTest::TearDown();
    }

    // The content is written out when `file` goes out of scope, so the file is complete on return.
    // The default "x" serves where only the file's existence is checked.
    static void touch(const QString &path, const QByteArray &content = "x")
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A file that a wipe removes, so whether it still exists tells if the account's data was
    // cleared.
    QString briefInput() const { return dir.filePath("last-brief-input.txt"); }

    // Signs in with the credential the account hands out next and waits for the end.
    void signIn(const GoogleCredential &credential)
    {
        account->nextCredential = credential;
        model->signInWithGoogle();
        // Two waits are needed: the sign-in leads to a refresh, and settle() alone could find none
        // running yet and return too early.
        ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
        settle();
    }

    // The real Google sign-in against the fake OAuth server, its keyring the fixture's.
    std::unique_ptr<GoogleAuth> realAuth(FakeOAuthServer &oauth)
    {
        // Replaces the app's info for the whole process, so a test that calls this must finish
        // with endRealAuth(), which lifts it.
        AppInfo::overrideInfoForTesting(
            QVariantMap{{"CFBundleIdentifier", "com.tarvel.quorvanta"}, {"QVGoogleClientSecret", ""}});
        GoogleAuth::Options options;
        options.secrets = keychain;
        // A settings file apart from the model's settings.conf, so neither sees the other's keys.
        options.defaults = std::make_shared<UserDefaults>(dir.filePath("auth.conf"));
        options.browser = std::make_shared<ScriptedBrowser>();
        options.clock = clock;
        options.endpoints = oauth.endpoints();
        options.clientID = [] { return std::optional<QString>("client-1.apps"); };
        return std::make_unique<GoogleAuth>(options);
    }
    // The order matters: the model's account source was made over `*auth`, so the model goes
    // first. Clearing the connection cache keeps the shared HTTP session from holding on to
    // connections to this test's server, which ends with the test.
    void endRealAuth(std::unique_ptr<GoogleAuth> &auth)
    {
        drainEvents();
        model.reset();
        auth.reset();
        HTTP::session().manager()->clearConnectionCache();
        AppInfo::overrideInfoForTesting(std::nullopt);
    }

    int popoverOpened = 0;
};

struct SwitchCase {
    const char *name;
    std::optional<QString> lastAddress; // whose reference is stored before the sign-in
    std::optional<QString> address; // of the new credential
    // True when a reference is stored and the new address, in lower case, does not match it. A
    // credential without an address counts as no match; without a stored reference there is
    // nothing to wipe.
    bool wipes;
};

class AccountChange : public GoogleAccount, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(AccountChange, WipesOnlyForAnotherAccount)
{
    const auto &c = GetParam();
    if (c.lastAddress)
        defaults->set(AppModel::accountLastRefKey, Log::ref(c.lastAddress->toLower()));
    // Both files are there before the model is built, like data left by an earlier run.
    touch(briefInput());
    touch(dir.filePath("prepnotes.json"), "{}");
    make();

    signIn(FakeGoogleAccount::credential(c.address, {"openid", "email"}));

    EXPECT_EQ(QFile::exists(briefInput()), !c.wipes);
    EXPECT_EQ(QFile::exists(dir.filePath("prepnotes.json")), !c.wipes);
    // Files, alerts and both log events must agree: a wipe does all of it exactly once, and a
    // sign-in to the same account does none of it.
    EXPECT_EQ(alerts->resets, c.wipes ? 1 : 0);
    log.flushed();
    EXPECT_EQ(log.withEvent("google.account_changed").size(), c.wipes ? 1u : 0u);
    EXPECT_EQ(log.withEvent("account.data_cleared").size(), c.wipes ? 1u : 0u);
    // A sign-in without an address removes the stored reference instead of leaving that of the
    // earlier account.
    EXPECT_EQ(defaults->string(AppModel::accountLastRefKey),
              c.address ? std::optional<QString>(Log::ref(c.address->toLower())) : std::nullopt);
    // The address is shown as the credential spells it, capitals included; only the reference
    // ignores them.
    EXPECT_EQ(model->googleEmail(), c.address);
    EXPECT_TRUE(model->isGoogleSignedIn());
    EXPECT_EQ(model->googleScopes(), (QSet<QString>{"openid", "email"}));
    EXPECT_EQ(model->googleSignInError(), std::nullopt);
}

// With the empty prefix a test is called, for example,
// AccountChange.WipesOnlyForAnotherAccount/SameAddress. The case names must be unique and may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    , AccountChange,
    ::testing::Values(SwitchCase{"FirstSignInEver", std::nullopt, me, false},
                      SwitchCase{"SameAddress", me, me, false},
                      SwitchCase{"SameAddressInOtherLetters", me, QStringLiteral("Me@Quorvanta.TEST"), false},
                      SwitchCase{"AnotherAddress", me, other, true},
                      SwitchCase{"NoAddressAfterAnAccount", me, std::nullopt, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GoogleAccount, SignInLogsTheDomainAndScopeCountThenRefreshes)
{
    // Set before the sign-in, because the refresh that follows it is what must bring the meeting
    // in.
    google.setEvents("primary", QJsonArray{event("standup", kst(3, 2, 11))});
    make();
    signIn(FakeGoogleAccount::credential(me, {"openid", "email", "calendar"}));

    EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"standup"}));
    log.flushed();
    const auto entries = log.withEvent("google.signed_in");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Log::Level::notice);
    // The log gets the part after the @ and the number of scopes as text, "3" for the three given
    // above; the full address must stay out of the entry.
    EXPECT_EQ(entries[0].fields->value("domain"), "quorvanta.test");
    EXPECT_EQ(entries[0].fields->value("scopes"), "3");
    EXPECT_FALSE(entries[0].fields->contains("email"));
    // The AI sessions and the error reporting are both told who is signed in; the last value each
    // received counts.
    EXPECT_EQ(ai->signedIn.back(), me);
    EXPECT_EQ(reporting->users.back(), me);
}

TEST_F(GoogleAccount, SignsInAndOutThroughTheRealGoogleSignIn)
{
    FakeOAuthServer oauth;
    // The token spells the address with capitals, yet the model is expected to give it in lower
    // case. The fake account's spelling is kept as it is, so the lowering belongs to the real
    // sign-in. The expiry is in seconds since 1970 and falls in March 2030, well after the
    // fixture's clock.
    const QString id = FakeOAuthServer::jwt({{"email", "Lee@Elsewhere.TEST"}, {"exp", 1900000000}});
    oauth.http.on("POST", "/token",
                  FakeHttpServer::Response::json(FakeOAuthServer::tokenAnswer(
                      "access-1", QStringLiteral("refresh-1"), 3599, QStringLiteral("openid email ") + GoogleAuth::calendarScope, id)));
    auto auth = realAuth(oauth);
    // The reference of `me` makes the coming sign-in a switch to another account, which is why the
    // brief input must be gone afterwards.
    defaults->set(AppModel::accountLastRefKey, Log::ref(me));
    touch(briefInput());
    auto d = deps();
    // The account source is replaced before the model is built; make() would use the fixture's
    // fake account.
    d.google = GoogleAccountSource::over(*auth);
    model = std::make_unique<AppModel>(d);

    model->signInWithGoogle();
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
    settle();
    EXPECT_EQ(model->googleSignInError(), std::nullopt);
    EXPECT_EQ(model->googleEmail(), other);
    EXPECT_TRUE(model->googleScopes().contains(GoogleAuth::calendarScope));
    EXPECT_FALSE(QFile::exists(briefInput()));
    EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(other));

    model->signOutGoogle();
    // The local sign-out and the revoke request are awaited together, so the test does not depend
    // on which comes first.
    ASSERT_TRUE(spinUntil([&] { return !auth->isSignedIn() && oauth.http.requests("/revoke").size() == 1; }));
    // Both the credential and the reference are gone, so the next sign-in counts as a first one
    // and wipes nothing.
    EXPECT_FALSE(keychain->contains(GoogleAuth::credentialKey));
    EXPECT_FALSE(defaults->hasStoredValue(AppModel::accountLastRefKey));

    endRealAuth(auth);
}

// The keyring refuses the new account's credential (a locked keyring whose
// prompt was dismissed): the sign-in fails, but the credential stays in use for
// the run, so the app must not go on showing the earlier account over the new
// one's calendar, mail and directory.
TEST_F(GoogleAccount, ASwitchWhoseCredentialTheKeyringRefusesShowsTheAccountItsTokensBelongTo)
{
    FakeOAuthServer oauth;
    const QString id = FakeOAuthServer::jwt({{"email", other}, {"exp", 1900000000}});
    oauth.http.on("POST", "/token",
                  FakeHttpServer::Response::json(FakeOAuthServer::tokenAnswer(
                      "access-2", QStringLiteral("refresh-2"), 3599, QStringLiteral("openid email ") + GoogleAuth::calendarScope, id)));
    // The earlier account starts with a credential that is good for another hour by the fixture's
    // clock. It is put in the keyring, from which load() below takes it.
    GoogleCredential first = FakeGoogleAccount::credential(me, GoogleAuth::scopes());
    first.expiresAt = clock->now().addSecs(3600);
    keychain->put(GoogleAuth::credentialKey, first.toJSONBytes());
    auto auth = realAuth(oauth);
    await(auth->load());
    defaults->set(AppModel::accountLastRefKey, Log::ref(me));
    touch(briefInput());
    auto d = deps();
    d.google = GoogleAccountSource::over(*auth);
    model = std::make_unique<AppModel>(d);
    // Makes the model show the earlier account. makeSignedIn() cannot be used here, as it would
    // build a new model over the fake account.
    model->publishGoogleAccount(true, me, {});

    // Turned on only now, after the first credential is stored, so that only the new account's
    // write is refused.
    keychain->failWrites = true;
    model->signInWithGoogle();
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
    settle();

    // The sign-in and the model must name the same account. The reference and the wipe follow the
    // new one too, as in a switch that succeeds.
    EXPECT_EQ(auth->currentEmail(), other);
    EXPECT_EQ(model->googleEmail(), other);
    EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(other));
    EXPECT_FALSE(QFile::exists(briefInput()));
    // The user is still told that the sign-in could not be kept.
    EXPECT_TRUE(model->googleSignInError().has_value());
    EXPECT_EQ(popoverOpened, 0);

    endRealAuth(auth);
}

TEST_F(GoogleAccount, OneSignInAtATimeAndCancellingShowsNoText)
{
    // Keeps the sign-in open, so that the second call meets one still running; the count of 1
    // shows that it started nothing.
    account->hold = true;
    make();
    model->signInWithGoogle();
    EXPECT_TRUE(model->isGoogleSigningIn());
    model->signInWithGoogle();
    EXPECT_EQ(account->signIns, 1);

    model->cancelGoogleSignIn();
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
    EXPECT_EQ(account->cancels, 1);
    // Cancelling is the user's own choice: neither text is set, the popover stays closed, and the
    // log has an info entry under an event of its own rather than a failure.
    EXPECT_EQ(model->googleSignInError(), std::nullopt);
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_FALSE(model->isGoogleSignedIn());
    EXPECT_EQ(popoverOpened, 0);
    log.flushed();
    ASSERT_EQ(log.withEvent("google.sign_in_cancelled").size(), 1u);
    EXPECT_EQ(log.withEvent("google.sign_in_cancelled")[0].level, Log::Level::info);
    EXPECT_TRUE(log.withEvent("google.sign_in_failed").empty());
}

// The first two cases below give only the flags, so they take urlCode 0 and the default text: the
// refusal in the browser.
struct FailureCase {
    const char *name;
    bool signedInBefore;
    // Whether the log treats the failure as being offline: a warning with the field "offline" set
    // to "true", otherwise an error. It does not decide the text: a failed name lookup shows the
    // same words as no connection but is logged as an error.
    bool offline;
    int urlCode = 0; // a transport failure of the code's exchange, else the browser's refusal
    QString shown = QStringLiteral("Access was denied in the browser.");
};

class SignInFailure : public GoogleAccount, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SignInFailure, ShowsTheTextAndOpensThePopoverOnlyForTheConnectScreen)
{
    const auto &c = GetParam();
    const std::exception_ptr error = c.urlCode ? std::make_exception_ptr(URLError(c.urlCode))
                                               : std::make_exception_ptr(AuthError::denied("access_denied"));
    account->nextError = error;
    if (c.signedInBefore)
        makeSignedIn();
    else
        make();
    // For a case signed in before, this repeats what makeSignedIn() published; for the others it
    // publishes a signed-out account without an address.
    model->publishGoogleAccount(c.signedInBefore, c.signedInBefore ? std::optional<QString>(me) : std::nullopt, {});

    model->signInWithGoogle();
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));

    // The user reads that the sign-in could not finish and why, in the app's
    // words; the log keeps the error's own text.
    EXPECT_EQ(model->googleSignInError(), c.shown);
    // The same text appears in two places: the sign-in's own error and the app's general message.
    EXPECT_EQ(model->errorMessage(), c.shown);
    // A failed attempt leaves the earlier state alone: who was signed in stays so, and who was not
    // gets the popover opened once.
    EXPECT_EQ(model->isGoogleSignedIn(), c.signedInBefore);
    EXPECT_EQ(popoverOpened, c.signedInBefore ? 0 : 1);
    log.flushed();
    const auto entries = log.withEvent("google.sign_in_failed");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, c.offline ? Log::Level::warning : Log::Level::error);
    // For other failures the value is empty, not "false".
    EXPECT_EQ(entries[0].fields->value("offline"), c.offline ? "true" : "");
    EXPECT_EQ(entries[0].msg, Log::message(error));
}

// Shared by the cases for no connection and for a name that is not found, since the user can do
// the same about both.
const QString unreachable =
    QStringLiteral("Sign-in couldn't finish: Quorvanta couldn't reach Google. Check your internet connection, then try again.");

INSTANTIATE_TEST_SUITE_P(, SignInFailure,
                         ::testing::Values(FailureCase{"FromTheConnectScreen", false, false},
                                           FailureCase{"FromTheSettingsWhileSignedIn", true, false},
                                           FailureCase{"Offline", false, true, URLError::notConnectedToInternet, unreachable},
                                           // No network with a client of one's own: the name of Google's server is not found.
                                           FailureCase{"NoServerFound", false, false, URLError::dnsLookupFailed, unreachable},
                                           FailureCase{"NoAnswerInTime", true, false, URLError::timedOut,
                                                       QStringLiteral("Sign-in couldn't finish: Google didn't answer in "
                                                                      "time. Please try again.")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GoogleAccount, ANewAttemptClearsTheLastFailure)
{
    account->nextError = std::make_exception_ptr(AuthError::timedOut());
    make();
    model->signInWithGoogle();
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
    ASSERT_TRUE(model->googleSignInError().has_value());

    // The second attempt has no error and is held open, so the texts are checked while it runs:
    // they must go when it starts, not when it ends.
    account->nextError = nullptr;
    account->hold = true;
    model->signInWithGoogle();
    EXPECT_EQ(model->googleSignInError(), std::nullopt);
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    // Ends the held attempt, so that none is still open when the fixture is torn down.
    model->cancelGoogleSignIn();
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
}

TEST_F(GoogleAccount, SignOutShowsSignedOutAtOnceThenWipesAndForgetsTheCredential)
{
    defaults->set(AppModel::accountLastRefKey, Log::ref(me));
    defaults->set(AppModel::slackAccountLabelKey, QStringLiteral("Acme"));
    defaults->set(AppSettings::Key::calendarSkipDeclined, false);
    // The fake account is put in the same state as the model, since makeSignedIn() tells only the
    // model.
    account->signedIn = true;
    account->address = me;
    touch(briefInput());
    touch(dir.filePath("people.json"), "{}");
    touch(schedulePath(), "{}");
    makeSignedIn();

    model->signOutGoogle();
    // Checked with no wait in between: the signed-out state must be published within the call
    // itself, while the wipe and the account's own sign-out may come later.
    EXPECT_FALSE(model->isGoogleSignedIn());
    EXPECT_EQ(model->googleEmail(), std::nullopt);
    EXPECT_TRUE(model->googleScopes().isEmpty());
    // An empty address tells the AI sessions and the error reporting that nobody is signed in any
    // more.
    EXPECT_EQ(ai->signedIn.back(), std::nullopt);
    EXPECT_EQ(reporting->users.back(), std::nullopt);

    // The only wait for the wipe: once the account's sign-out is counted, the reference and files
    // must be gone and the alerts reset.
    ASSERT_TRUE(spinUntil([this] { return account->signOuts == 1; }));
    EXPECT_FALSE(defaults->hasStoredValue(AppModel::accountLastRefKey));
    EXPECT_FALSE(QFile::exists(briefInput()));
    EXPECT_FALSE(QFile::exists(dir.filePath("people.json")));
    EXPECT_FALSE(QFile::exists(schedulePath()));
    EXPECT_EQ(alerts->resets, 1);
    // Settings and the Slack connection stay.
    EXPECT_EQ(defaults->string(AppModel::slackAccountLabelKey), "Acme");
    EXPECT_FALSE(defaults->boolean(AppSettings::Key::calendarSkipDeclined));
    log.flushed();
    EXPECT_EQ(log.withEvent("google.signed_out").size(), 1u);
    EXPECT_EQ(log.withEvent("account.data_cleared").size(), 1u);
}

// The rest is wiped all the same; the new account waits until the file is
// gone too (AccountSwitch tests the retries).
TEST_F(GoogleAccount, AFileThatCannotBeRemovedIsLoggedTheWipeGoesOnAndTheAccountWaits)
{
    defaults->set(AppModel::accountLastRefKey, Log::ref(me));
    // A folder in the file's place cannot be removed as a file.
    ASSERT_TRUE(QDir(dir.path()).mkpath("last-brief-input.txt/inner"));
    touch(dir.filePath("prepnotes.json"), "{}");
    // The search index holds account data too; the search for "Board" below must find nothing
    // although one file stayed behind.
    searchIndex->upsert({SearchIndex::Doc{"m:1", SearchIndex::Kind::meeting, "1", "Board review", "", "", kst(3, 2, 9)}});
    make();

    signIn(FakeGoogleAccount::credential(other));

    log.flushed();
    const auto failures = log.withEvent("account.file_remove_failed");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].fields->value("file"), "last-brief-input.txt");
    // A wipe counts as cleared only when it is complete; with one file left,
    // "account.wipe_incomplete" is logged in its place.
    EXPECT_EQ(log.withEvent("account.data_cleared").size(), 0u);
    EXPECT_EQ(log.withEvent("account.wipe_incomplete").size(), 1u);
    EXPECT_FALSE(QFile::exists(dir.filePath("prepnotes.json")));
    EXPECT_TRUE(await(searchIndex->search("Board", 10, kst(3, 2, 10))).isEmpty());
    // The new account is not shown while data of the old one is left. The reference still names
    // `me`, so a later sign-in as `other` again counts as a switch and wipes.
    EXPECT_EQ(model->googleEmail(), std::nullopt);
    EXPECT_FALSE(model->isGoogleSignedIn());
    EXPECT_TRUE(model->errorMessage().has_value());
    EXPECT_EQ(defaults->string(AppModel::accountLastRefKey), Log::ref(me));
}

TEST_F(GoogleAccount, TheOldAccountsRefreshAnsweredAfterTheSwitchIsDropped)
{
    defaults->set(AppModel::accountLastRefKey, Log::ref(me));
    google.setEvents("primary", QJsonArray{event("old-board", kst(3, 2, 11))});
    makeSignedIn();
    // Holds the old account's answer back, so its refresh is still under way when the account
    // changes.
    google.holdNext(primaryEvents);
    auto oldRefresh = model->refresh();
    ASSERT_TRUE(spinUntil([this] { return google.heldCount() == 1; }));

    account->nextCredential = FakeGoogleAccount::credential(other);
    model->signInWithGoogle();
    // Waits for the new address rather than for the end of the sign-in: the old answer must arrive
    // after the switch and before everything has settled.
    ASSERT_TRUE(spinUntil([this] { return model->googleEmail() == other; }));
    // Set before the release, so that the refresh for the new account finds its own meeting.
    google.setEvents("primary", QJsonArray{event("new-sync", kst(3, 2, 15))});
    google.release();
    await(std::move(oldRefresh));
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
    settle();

    EXPECT_EQ(ids(model->meetings()), (std::vector<QString>{"new-sync"}));
    log.flushed();
    // Exactly one result is dropped, that of the old account; the new account's refresh must come
    // through.
    EXPECT_EQ(log.withEvent("refresh.discarded").size(), 1u);
    // The schedule file is written in the background; without this wait, load() could read it too
    // early.
    AppModel::waitForFileWrites();
    const auto stored = ScheduleStore::load(schedulePath());
    ASSERT_TRUE(stored.has_value());
    // The stored schedule names its account, so both the reference and the meetings must belong to
    // the new one.
    EXPECT_EQ(stored->account, ScheduleSnapshot::accountReference(other));
    EXPECT_EQ(ids(stored->meetings), (std::vector<QString>{"new-sync"}));
}

// What the model saw of the meetings belongs to the account: a meeting of
// the next account with the same id (a calendar both share) is new to it,
// not a changed meeting whose state and retries go.
TEST_F(GoogleAccount, AMeetingWithTheSameIdInTheNextAccountIsNotTakenForAChangedOne)
{
    defaults->set(AppModel::accountLastRefKey, Log::ref(me));
    google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 15))});
    makeSignedIn();
    await(model->refresh());
    ASSERT_EQ(ids(model->meetings()), (std::vector<QString>{"sync"}));

    account->nextCredential = FakeGoogleAccount::credential(other);
    // The same id now starts at 16:00 instead of 15:00. Had the model kept what it saw under the
    // earlier account, this would look like a moved meeting and log "cache.invalidated".
    google.setEvents("primary", QJsonArray{event("sync", kst(3, 2, 16))});
    model->signInWithGoogle();
    ASSERT_TRUE(spinUntil([this] { return model->googleEmail() == other; }));
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
    settle();
    // One more refresh, on top of the one the sign-in brought, so that the new account's list is
    // also compared with itself.
    await(model->refresh());
    ASSERT_EQ(ids(model->meetings()), (std::vector<QString>{"sync"}));
    log.flushed();
    EXPECT_TRUE(log.withEvent("cache.invalidated").empty());
}

TEST_F(GoogleAccount, TheOldAccountsDayLoadIsCancelledByTheSwitch)
{
    defaults->set(AppModel::accountLastRefKey, Log::ref(me));
    google.setEvents("primary", QJsonArray{event("old-tomorrow", kst(3, 3, 11))});
    makeSignedIn();
    google.holdNext(primaryEvents);
    // Day 1 is tomorrow, 3 March by the fixture's clock, where "old-tomorrow" lies. Its load is
    // caught halfway by the held answer.
    model->showDay(1);
    ASSERT_TRUE(spinUntil([this] { return google.heldCount() == 1; }));
    EXPECT_TRUE(model->isLoadingDay());

    account->nextCredential = FakeGoogleAccount::credential(other);
    // The new account has no events, so a meeting that turns up from here on could only come from
    // the old one.
    google.setEvents("primary", QJsonArray{});
    model->signInWithGoogle();
    ASSERT_TRUE(spinUntil([this] { return model->googleEmail() == other; }));
    // The old answer is let go only after the switch, when its load must no longer have an effect.
    google.release();
    ASSERT_TRUE(spinUntil([this] { return !model->isGoogleSigningIn(); }));
    settle();
    drainEvents();

    // The switch also takes the view back to today and ends the loading state, which would
    // otherwise wait for a cancelled load.
    EXPECT_EQ(model->dayOffset(), 0);
    EXPECT_FALSE(model->isLoadingDay());
    EXPECT_TRUE(model->dayMeetings().empty());
    // Opens the same day again: it must be loaded for the new account and not filled from what was
    // fetched for the old one.
    model->showDay(1);
    ASSERT_TRUE(spinUntil([this] { return !model->isLoadingDay(); }));
    EXPECT_TRUE(model->dayMeetings().empty());
}

TEST_F(GoogleAccount, AIAvailabilityIsAnnouncedOnEveryCheck)
{
    make();
    int announced = 0;
    QObject::connect(model.get(), &AppModel::hasKavriKeyChanged, [&] { ++announced; });
    // The first publish already counts, though hasKavriKey() stays false: the signal says that a
    // check was made, not that the answer changed.
    model->publishGoogleAccount(true, me, {});
    EXPECT_FALSE(model->hasKavriKey());
    ai->client = true;
    model->publishGoogleAccount(true, other, {});
    EXPECT_TRUE(model->hasKavriKey());
    // One announcement for each of the two addresses published so far.
    EXPECT_EQ(announced, 2);
    // The same address again is no change.
    model->publishGoogleAccount(true, other, {});
    EXPECT_EQ(announced, 2);
}

} // namespace

} // namespace AppModelGoogleTestCases
