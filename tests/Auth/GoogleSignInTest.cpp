/*
 * Drives GoogleAuth through whole sign-ins against a fake OAuth server: a scripted browser takes
 * the consent address and sends a redirect to the loopback listener, the code is exchanged at
 * /token, and the credential goes to an in-memory keychain. A test sets up the token answer and
 * the redirect before calling signIn(), then looks at the result, the recorded requests and the
 * stored item. Several tests interrupt the sign-in while it waits for the redirect, during the
 * exchange or during the save, and check which account and tokens remain.
 */
#include "GoogleAuthTestSupport.h"

#include "Support/DecodingError.h"
#include "Support/HTTPError.h"
#include "Support/KeychainError.h"
#include "Support/OAuthConfig.h"
#include "Support/UserDefaults.h"
#include "testkit/CapturingReporter.h"

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

using Response = FakeHttpServer::Response;

// Adds control over the token endpoint to the shared fixture, both for the content of its answer
// and for acting while that answer is still under way.
class GoogleSignInTest : public GoogleAuthFixture {
protected:
    // A later call replaces the earlier answer, so a loop over cases can call it once per round.
    // The answer survives clearRequests(), which lets other tests set it once before their loop.
    void answerToken(const QByteArray &json, int status = 200) { oauth.http.on("POST", "/token", Response::json(json, status)); }

    // A sign-in whose code exchange is on its way: the token answer (with
    // this refresh token) comes late, and the exchange has been sent.
    QCoro::Task<GoogleCredential> signInDuringTheExchange(GoogleAuth &auth, const char *refreshToken)
    {
        auto slow = Response::json(FakeOAuthServer::tokenAnswer("a", refreshToken, 3599, GoogleAuth::calendarScope));
        // The delay leaves the caller 200 ms to act between the request's arrival and its answer.
        slow.delayMs = 200;
        oauth.http.on("POST", "/token", slow);
        auto task = auth.signIn();
        // A counted /token request proves that the redirect was accepted and the code taken, so
        // the caller starts from a known point. EXPECT is used because ASSERT can't return from a
        // function with a result.
        EXPECT_TRUE(spinUntil([&] { return oauth.http.count("/token") == 1; }));
        return task;
    }
};

const QString calendarOnly = QStringLiteral("openid https://www.googleapis.com/auth/calendar.readonly");

} // namespace

TEST_F(GoogleSignInTest, SignInOpensTheConsentPageExchangesTheCodeAndStoresTheCredential)
{
    const QString id = FakeOAuthServer::jwt({{"email", "Kim.Lee@Example.COM"}, {"exp", 1900000000}});
    // The double space in the scope text is deliberate: splitting must not yield an empty scope,
    // so three entries are expected below.
    answerToken(FakeOAuthServer::tokenAnswer("access-1", QStringLiteral("refresh-1"), 3599, QStringLiteral("openid  email ") + GoogleAuth::calendarScope, id));
    // The code arrives wrapped in an encoded space and line feed and ahead of the state. The
    // exchange must still send plain code-1, so the value is decoded and trimmed, and the order of
    // the items doesn't matter.
    browser->redirect = [](const QUrlQuery &consent) {
        return std::optional<QByteArray>("code=%20code-1%0A&state=" + consent.queryItemValue("state").toUtf8());
    };
    auto &auth = makeAuth();

    const GoogleCredential c = await(auth.signIn());

    ASSERT_EQ(browser->opened.size(), 1);
    const QUrl consent = browser->opened.first();
    EXPECT_EQ(consent.toString(QUrl::RemoveQuery), oauth.endpoints().authorization.toString());
    const QUrlQuery query(consent);
    QStringList names;
    for (const auto &item : query.queryItems())
        names << item.first;
    EXPECT_EQ(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "code_challenge", "code_challenge_method",
                                  "state", "access_type", "prompt", "include_granted_scopes"}));
    const QString redirectURI = query.queryItemValue("redirect_uri", QUrl::FullyDecoded);
    EXPECT_TRUE(redirectURI.startsWith("http://127.0.0.1:")) << redirectURI.toStdString();
    EXPECT_TRUE(redirectURI.endsWith("/oauth2/callback"));
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), GoogleAuth::scopes().join(' '));
    // Looks at the encoded address, because the decoded one can't show that spaces went out as %20
    // rather than as a plus sign.
    EXPECT_TRUE(consent.toEncoded().contains("scope=openid%20email%20https%3A%2F%2F"));
    // 22 characters is the length that PKCE::randomURLSafe gives for 16 bytes.
    EXPECT_EQ(query.queryItemValue("state").size(), 22);
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(query.queryItemValue("access_type"), "offline");
    EXPECT_EQ(query.queryItemValue("prompt"), "consent");

    const auto exchanges = oauth.http.requests("/token");
    ASSERT_EQ(exchanges.size(), 1);
    const auto form = FakeOAuthServer::form(exchanges.first().body);
    // The exact list also proves that no client_secret is sent: SetUp clears the build's secret
    // and the keychain holds none.
    EXPECT_EQ(form.keys(), (QStringList{"client_id", "code", "code_verifier", "grant_type", "redirect_uri"}));
    EXPECT_EQ(form.value("code"), "code-1");
    EXPECT_EQ(form.value("client_id"), "client-1.apps");
    EXPECT_EQ(form.value("grant_type"), "authorization_code");
    // OAuth requires the exchange to repeat the redirect address of the consent request, port
    // included.
    EXPECT_EQ(form.value("redirect_uri"), redirectURI);
    EXPECT_EQ(PKCE::challenge(form.value("code_verifier")), query.queryItemValue("code_challenge"));
    EXPECT_EQ(form.value("code_verifier").size(), 43);

    EXPECT_EQ(c.accessToken, "access-1");
    EXPECT_EQ(c.refreshToken, "refresh-1");
    // Can be compared exactly because nothing in this test advances the fake clock.
    EXPECT_EQ(c.expiresAt, clock->now().addSecs(3599));
    EXPECT_EQ(c.scopes, (QStringList{"openid", "email", GoogleAuth::calendarScope}));
    EXPECT_EQ(c.email, QStringLiteral("kim.lee@example.com"));
    EXPECT_EQ(c.idToken, id);
    // The ID token already carried the e-mail, so no lookup is made.
    EXPECT_EQ(oauth.http.count("/v1/userinfo"), 0);

    EXPECT_TRUE(auth.isSignedIn());
    EXPECT_EQ(auth.currentEmail(), QStringLiteral("kim.lee@example.com"));
    EXPECT_TRUE(auth.hasScope(GoogleAuth::calendarScope));
    // Scopes are judged by what the answer granted, and Gmail wasn't in it.
    EXPECT_FALSE(auth.hasScope(GoogleAuth::gmailScope));
    EXPECT_EQ(stored(), c);
    EXPECT_FALSE(auth.hasActiveServer());

    // The listener is gone with its attempt.
    const quint16 port = static_cast<quint16>(QUrl(redirectURI).port());
    EXPECT_FALSE(exchange(port, {get("/oauth2/callback?code=again")}).connected);
}

// The redirect is judged by its state first: nothing that reaches the port
// without the attempt's state can end the sign-in with a text of its choosing.
TEST_F(GoogleSignInTest, RedirectsAreJudgedStateFirst)
{
    // The query is a function because the right state is known only once the consent page has been
    // opened. The payload is the error code a denied sign-in must carry, and is empty for the
    // other kinds.
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &state)> query;
        AuthError::Kind expected;
        QString payload;
    };
    // The rows pin an order of checks: state, then error, then code. An error with a wrong state
    // is a mismatch, while an error with the right state wins even when a code is present. Of two
    // state items the first decides, so x followed by the right one fails. A code of %20%0A%20 is
    // blank once trimmed and counts as missing.
    const QList<Case> cases = {
        {"error with a wrong state", [](auto) { return QByteArray("error=access_denied&state=forged"); }, AuthError::Kind::stateMismatch, {}},
        {"error without state", [](auto) { return QByteArray("error=%3Cb%3Epwned%3C%2Fb%3E"); }, AuthError::Kind::stateMismatch, {}},
        {"error with the right state", [](auto s) { return "error=access_denied&state=" + s; }, AuthError::Kind::denied, "access_denied"},
        {"error without a value", [](auto s) { return "state=" + s + "&error"; }, AuthError::Kind::denied, ""},
        {"other error code", [](auto s) { return "state=" + s + "&error=%3Cb%3Ex%3C%2Fb%3E&code=c"; }, AuthError::Kind::denied, "<b>x</b>"},
        {"no state", [](auto) { return QByteArray("code=c"); }, AuthError::Kind::stateMismatch, {}},
        {"state without a value", [](auto) { return QByteArray("state&code=c"); }, AuthError::Kind::stateMismatch, {}},
        {"wrong state first", [](auto s) { return "state=x&state=" + s + "&code=c"; }, AuthError::Kind::stateMismatch, {}},
        {"no code", [](auto s) { return "state=" + s; }, AuthError::Kind::missingCode, {}},
        {"blank code", [](auto s) { return "state=" + s + "&code=%20%0A%20"; }, AuthError::Kind::missingCode, {}},
    };
    // One account serves all the rounds, so a failed attempt must leave nothing behind that
    // hinders the next.
    auto &auth = makeAuth();
    for (const auto &c : cases) {
        // Captures the current case by reference, which holds because the sign-in is awaited
        // within the round and the next round sets a new function.
        browser->redirect = [&](const QUrlQuery &consent) {
            return std::optional<QByteArray>(c.query(consent.queryItemValue("state").toUtf8()));
        };
        try {
            await(auth.signIn());
            ADD_FAILURE() << c.name << ": signed in";
        } catch (const AuthError &error) {
            EXPECT_EQ(error.kind(), c.expected) << c.name;
            EXPECT_EQ(error.payload(), c.payload) << c.name;
        }
        EXPECT_FALSE(auth.hasActiveServer()) << c.name;
    }
    // Checked after the loop, so it covers all the cases: none of these redirects led to a code
    // exchange.
    EXPECT_EQ(oauth.http.count("/token"), 0);
    EXPECT_FALSE(auth.isSignedIn());
}

// The counterpart of the "wrong state first" case: here the right state leads, and the wrong one
// behind it does no harm.
TEST_F(GoogleSignInTest, TheFirstOfRepeatedStateItemsCounts)
{
    answerToken(FakeOAuthServer::tokenAnswer("access-1"));
    browser->redirect = [](const QUrlQuery &consent) {
        const QByteArray s = consent.queryItemValue("state").toUtf8();
        return std::optional<QByteArray>("state=" + s + "&state=" + s + "&state=wrong&code=c");
    };
    EXPECT_EQ(await(makeAuth().signIn()).accessToken, "access-1");
}

TEST_F(GoogleSignInTest, TokenAnswersThatCannotBecomeACredential)
{
    // The cases fail with different exception types, so each brings its own check, which rethrows
    // the captured exception to learn its type.
    struct Case {
        const char *name;
        QByteArray answer;
        int status;
        std::function<void(const std::exception_ptr &)> check;
    };
    // Makes a check for one kind of AuthError. The kind is captured by value because the returned
    // function outlives this call.
    const auto isAuth = [](AuthError::Kind kind) {
        return [kind](const std::exception_ptr &e) {
            try {
                std::rethrow_exception(e);
            } catch (const AuthError &error) {
                EXPECT_EQ(error.kind(), kind);
            } catch (...) {
                ADD_FAILURE() << "another error";
            }
        };
    };
    const QList<Case> cases = {
        {"no refresh token", FakeOAuthServer::tokenAnswer("a", std::nullopt, 3599, GoogleAuth::scopes().join(' '), "x.y.z"), 200,
         isAuth(AuthError::Kind::missingRefreshToken)},
        {"calendar not granted", FakeOAuthServer::tokenAnswer("a", "r", 3599, "openid email " + GoogleAuth::gmailScope), 200,
         isAuth(AuthError::Kind::calendarAccessNotGranted)},
        {"refused", R"({"error":"invalid_grant"})", 400,
         [](const std::exception_ptr &e) {
             try {
                 std::rethrow_exception(e);
             } catch (const HTTPError &error) {
                 EXPECT_EQ(error.status(), 400);
                 EXPECT_TRUE(error.body().contains("invalid_grant"));
             } catch (...) {
                 ADD_FAILURE() << "another error";
             }
         }},
        {"expires_in as text", R"({"access_token":"a","refresh_token":"r","expires_in":"3600"})", 200,
         [](const std::exception_ptr &e) {
             try {
                 std::rethrow_exception(e);
             } catch (const DecodingError &error) {
                 EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
             } catch (...) {
                 ADD_FAILURE() << "another error";
             }
         }},
    };
    auto &auth = makeAuth();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answerToken(c.answer, c.status);
        std::exception_ptr error;
        try {
            await(auth.signIn());
        } catch (...) {
            error = std::current_exception();
        }
        // Must stop the test when nothing was thrown: rethrowing a null exception_ptr in the check
        // is undefined behaviour.
        ASSERT_TRUE(error);
        c.check(error);
        EXPECT_FALSE(auth.isSignedIn());
        EXPECT_FALSE(auth.hasActiveServer());
    }
    // No case may leave even a partial credential in the keychain; one row lacks just the refresh
    // token, another just the calendar scope.
    EXPECT_TRUE(keychain->items.isEmpty());
}

TEST_F(GoogleSignInTest, AnswerWithoutScopeOrLifetimeTakesTheRequestedScopesAndAnHour)
{
    answerToken(FakeOAuthServer::tokenAnswer("a", "r", std::nullopt));
    oauth.http.on("GET", "/v1/userinfo", Response::json(R"({"email":"Kim@Example.com","sub":"1"})"));
    const auto c = await(makeAuth().signIn());
    // OAuth lets a server leave out the scope when it equals what was asked for, so a missing
    // scope means the requested ones and not none.
    EXPECT_EQ(c.scopes, GoogleAuth::scopes());
    EXPECT_EQ(c.expiresAt, clock->now().addSecs(3600));
    // Without an ID token the e-mail comes from the userinfo endpoint, as written there.
    EXPECT_EQ(c.email, QStringLiteral("Kim@Example.com"));
    const auto lookups = oauth.http.requests("/v1/userinfo");
    ASSERT_EQ(lookups.size(), 1);
    // The lookup is authorized with the access token just received, before the sign-in has
    // returned.
    EXPECT_EQ(lookups.first().header("Authorization"), "Bearer a");
}

TEST_F(GoogleSignInTest, UnreadableIDTokensFallBackToUserinfoAndAFailedLookupIsOnlyLogged)
{
    CapturedLog log;
    const QString twoPieces = QStringLiteral("abc.def");
    // Has the three parts of a JWT, but its payload decodes to a JSON array, so there is no object
    // to read an e-mail from. The other token fails earlier, having two parts instead of three.
    const QString notAnObject = QStringLiteral("h.") + QString::fromLatin1(QByteArray("[1,2]").toBase64(QByteArray::Base64UrlEncoding)) + ".s";
    for (const QString &id : {twoPieces, notAnObject}) {
        oauth.http.clearRequests();
        answerToken(FakeOAuthServer::tokenAnswer("a", "r", 3599, std::nullopt, id));
        oauth.http.on("GET", "/v1/userinfo", Response::json(R"({"error":"boom"})", 500));
        // The lookup answers 500, yet the sign-in succeeds: the e-mail is optional and its absence
        // must not cost the user the account.
        const auto c = await(makeAuth().signIn());
        EXPECT_EQ(oauth.http.count("/v1/userinfo"), 1);
        EXPECT_FALSE(c.email.has_value());
        EXPECT_TRUE(auth->isSignedIn());
    }
    const auto entries = log.flushed();
    int failures = 0;
    for (const auto &e : entries) {
        if (e.event == "google.email_lookup_failed") {
            ++failures;
            EXPECT_EQ(e.level, Log::Level::error);
            EXPECT_EQ(e.cat, Log::Category::auth);
            EXPECT_EQ(e.fields->value("http.status"), "500");
        }
    }
    // One entry for each of the two tokens, so a failed lookup is logged once and not repeated.
    EXPECT_EQ(failures, 2);
}

TEST_F(GoogleSignInTest, ClientSecretComesFromTheKeyringItemElseTheBuild)
{
    answerToken(FakeOAuthServer::tokenAnswer("a", "r", 3599, GoogleAuth::calendarScope));
    // The item is the raw keyring entry, build the secret from the app's info, and sent the value
    // expected in the form, absent when the field must be missing.
    struct Case {
        std::optional<QByteArray> item;
        std::optional<QString> build;
        std::optional<QString> sent;
    };
    // Both sources are trimmed, and a keyring item that is blank after trimming counts as absent:
    // " \n " gives way to the build's secret. With neither source usable, the form keeps its five
    // basic fields and has no client_secret.
    const QList<Case> cases = {
        {QByteArray("keyring-secret\n"), QStringLiteral("build-secret"), QStringLiteral("keyring-secret")},
        {QByteArray(" \n "), QStringLiteral("build-secret"), QStringLiteral("build-secret")},
        {std::nullopt, QStringLiteral(" build-secret "), QStringLiteral("build-secret")},
        {QByteArray(""), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        oauth.http.clearRequests();
        // Removes the secret of the last round and the credential its sign-in stored.
        keychain->items.clear();
        if (c.item)
            keychain->put(GoogleAuth::clientSecretKey, *c.item);
        setBuildSecret(c.build);
        await(makeAuth().signIn());
        const auto form = FakeOAuthServer::form(oauth.http.requests("/token").first().body);
        if (c.sent)
            EXPECT_EQ(form.value("client_secret"), *c.sent);
        else
            EXPECT_EQ(form.size(), 5);
        // The secret item is only read, never written.
        EXPECT_EQ(keychain->value(GoogleAuth::clientSecretKey), c.item.value_or(QByteArray()));
    }
}

TEST_F(GoogleSignInTest, WithoutAClientIDNothingStarts)
{
    // The fixture's clientID option reads this member when it is called, so clearing it is enough
    // to take the ID away.
    clientID.reset();
    auto &auth = makeAuth();
    try {
        await(auth.signIn());
        FAIL() << "signed in";
    } catch (const AuthError &error) {
        EXPECT_EQ(error.kind(), AuthError::Kind::notConfigured);
        EXPECT_EQ(error.description(),
                  "This build of Quorvanta has no Google sign-in configured. Download it again from quorvanta.app.");
    }
    // The missing ID is noticed before anything visible happens: no browser page opens and no
    // listener is left.
    EXPECT_TRUE(browser->opened.isEmpty());
    EXPECT_FALSE(auth.hasActiveServer());
}

TEST_F(GoogleSignInTest, ANewerSignInCancelSignInOrSignOutEndAWaitingSignIn)
{
    answerToken(FakeOAuthServer::tokenAnswer("a", "r", 3599, GoogleAuth::calendarScope));
    // A redirect function that returns nothing keeps the browser silent, so the sign-in stays
    // waiting for its redirect.
    browser->redirect = [](const QUrlQuery &) { return std::nullopt; };
    auto &auth = makeAuth();

    auto first = auth.signIn();
    // Holds straight after the call, with no event loop run in between: signIn() works up to the
    // wait for the redirect before it hands back its task.
    EXPECT_TRUE(auth.hasActiveServer());
    // Takes the default redirect from a fresh browser, so the second sign-in can finish. The first
    // has already opened its page and isn't affected.
    browser->redirect = ScriptedBrowser().redirect;
    auto second = auth.signIn();
    EXPECT_EQ(authErrorOf([&] { await(std::move(first)); }), AuthError::Kind::cancelled);
    EXPECT_EQ(await(std::move(second)).accessToken, "a");
    ASSERT_EQ(browser->opened.size(), 2);
    // State, listener address and challenge belong to one attempt; sharing them would let a late
    // redirect of the first sign-in pass for the second.
    const QUrlQuery a(browser->opened[0]), b(browser->opened[1]);
    EXPECT_NE(a.queryItemValue("state"), b.queryItemValue("state"));
    EXPECT_NE(a.queryItemValue("redirect_uri"), b.queryItemValue("redirect_uri"));
    EXPECT_NE(a.queryItemValue("code_challenge"), b.queryItemValue("code_challenge"));

    browser->redirect = [](const QUrlQuery &) { return std::nullopt; };
    auto third = auth.signIn();
    auth.cancelSignIn();
    EXPECT_FALSE(auth.hasActiveServer());
    EXPECT_EQ(authErrorOf([&] { await(std::move(third)); }), AuthError::Kind::cancelled);

    // The second sign-in succeeded, so signOut() has two things to end here: the signed-in account
    // and the attempt still waiting.
    auto fourth = auth.signIn();
    await(auth.signOut());
    EXPECT_EQ(authErrorOf([&] { await(std::move(fourth)); }), AuthError::Kind::cancelled);
    EXPECT_FALSE(auth.isSignedIn());
}

// cancelSignIn() ends the wait for the browser. Once the code is being exchanged it has no effect,
// unlike signOut(), which still discards the result.
TEST_F(GoogleSignInTest, CancelAfterTheRedirectArrivedDoesNotStopTheSignIn)
{
    auto &auth = makeAuth();
    auto task = signInDuringTheExchange(auth, "r");
    auth.cancelSignIn();
    EXPECT_EQ(await(std::move(task)).accessToken, "a");
    EXPECT_TRUE(auth.isSignedIn());
}

TEST_F(GoogleSignInTest, ASignOutWhileTheCodeIsExchangedSticks)
{
    // Starts with no stored account, so signing out has no old token to give back, and the one
    // revoke request below can be matched to the new refresh token.
    auto &auth = makeAuth();
    auto task = signInDuringTheExchange(auth, "r-new");
    await(auth.signOut());
    EXPECT_EQ(authErrorOf([&] { await(std::move(task)); }), AuthError::Kind::cancelled);
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_FALSE(keychain->contains(GoogleAuth::credentialKey));
    // The tokens handed out after the sign-out are given back.
    const auto revokes = oauth.http.requests("/revoke");
    ASSERT_EQ(revokes.size(), 1);
    EXPECT_EQ(FakeOAuthServer::form(revokes.first().body), (QMap<QString, QString>{{"token", "r-new"}}));
}

TEST_F(GoogleSignInTest, NoRedirectWithinFiveMinutesTimesOut)
{
    browser->redirect = [](const QUrlQuery &) { return std::nullopt; };
    auto &auth = makeAuth();
    auto task = auth.signIn();
    // The port has to be read while the attempt is alive, from the address given to the browser,
    // so that the closed listener can be probed afterwards.
    const quint16 port = static_cast<quint16>(QUrl(QUrlQuery(browser->opened.first()).queryItemValue("redirect_uri", QUrl::FullyDecoded)).port());
    // Moves the fake clock by the full five minutes without real waiting. It has to come after
    // signIn(), which starts the time limit.
    clock->advance(300s);
    EXPECT_EQ(authErrorOf([&] { await(std::move(task)); }), AuthError::Kind::timedOut);
    EXPECT_FALSE(exchange(port, {get("/oauth2/callback?code=late")}).connected);
}

// The caller gets the KeychainError, but the tokens stay in memory and remain usable until the
// account object is gone.
TEST_F(GoogleSignInTest, AFailedSaveFailsTheSignInButKeepsTheCredentialForTheRun)
{
    answerToken(FakeOAuthServer::tokenAnswer("a", "r", 3599, GoogleAuth::calendarScope));
    keychain->failWrites = true;
    auto &auth = makeAuth();
    EXPECT_THROW(await(auth.signIn()), KeychainError);
    EXPECT_TRUE(auth.isSignedIn());
    EXPECT_EQ(await(auth.accessToken()), "a");
}

// The keyring may take its time over the new account's credential (an unlock
// prompt): until the sign-in returns, the app still shows the old account,
// so every token handed out meanwhile is the old account's, and a refresh of
// the old account that ends meanwhile never writes it over the new one.
TEST_F(GoogleSignInTest, WhileTheNewAccountIsSavedTheOldAccountsTokensAreHandedOut)
{
    const QString id = FakeOAuthServer::jwt({{"email", "lee@elsewhere.test"}, {"exp", 1900000000}});
    // The old account's refresh is answered only when the test says so.
    std::promise<void> answerRefresh;
    // One handler serves both grants and tells them apart by grant_type: the refresh waits for the
    // test while the code exchange is answered at once. The future is shared so that the handler
    // can be copied.
    oauth.http.onHandler("POST", "/token", [id, refreshAnswered = answerRefresh.get_future().share()](
                                               const FakeHttpServer::Request &request) {
        if (FakeOAuthServer::form(request.body).value("grant_type") == "refresh_token") {
            // Bounded, so a test that stops early doesn't block the server for good.
            refreshAnswered.wait_for(std::chrono::seconds(30));
            return Response::json(FakeOAuthServer::tokenAnswer("old-access-2", QStringLiteral("refresh-1"), 3599,
                                                               GoogleAuth::calendarScope));
        }
        return Response::json(FakeOAuthServer::tokenAnswer("new-access", QStringLiteral("refresh-new"), 3599,
                                                           QStringLiteral("openid email ") + GoogleAuth::calendarScope, id));
    });
    auto &auth = signedIn(3600);
    // Passing true forces a refresh although the token is still good for an hour.
    auto refreshing = auth.accessToken(true);
    ASSERT_TRUE(spinUntil([&] { return oauth.http.count("/token") == 1; }));
    // Set after the old credential was put in place, so the write that gets held is the new
    // account's.
    keychain->holdWrites = true;
    auto signingIn = auth.signIn();
    // A held write shows that the exchange is over and the save has begun, the very window this
    // test is about.
    ASSERT_TRUE(spinUntil([&] { return keychain->heldWrites == 1; }));

    EXPECT_EQ(auth.currentEmail(), "kim@example.com");
    EXPECT_EQ(await(auth.accessToken()), "old-access");
    // The old account's refresh ends during the save: the account is about to
    // change, so its caller learns so and nothing of it is kept.
    answerRefresh.set_value();
    EXPECT_EQ(authErrorOf([&] { await(std::move(refreshing)); }), AuthError::Kind::notSignedIn);
    EXPECT_EQ(auth.credential()->refreshToken, "refresh-1");

    keychain->releaseWrites();
    // The switch happens once the write has gone through: e-mail, access token and stored item
    // then belong to the new account together.
    EXPECT_EQ(await(std::move(signingIn)).email, "lee@elsewhere.test");
    EXPECT_EQ(auth.currentEmail(), "lee@elsewhere.test");
    EXPECT_EQ(await(auth.accessToken()), "new-access");
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->refreshToken, "refresh-new");
}

TEST_F(GoogleSignInTest, ASignOutWhileTheNewCredentialIsSavedSticks)
{
    answerToken(FakeOAuthServer::tokenAnswer("new-access", QStringLiteral("refresh-new"), 3599, GoogleAuth::calendarScope));
    auto &auth = signedIn(3600);
    keychain->holdWrites = true;
    auto signingIn = auth.signIn();
    ASSERT_TRUE(spinUntil([&] { return keychain->heldWrites == 1; }));
    // Started but not awaited until the writes are released, so that the sign-out falls into the
    // middle of the save. Afterwards neither the old account nor the new one may be left, in
    // memory or in the keychain.
    auto signingOut = auth.signOut();
    keychain->releaseWrites();
    await(std::move(signingOut));
    EXPECT_EQ(authErrorOf([&] { await(std::move(signingIn)); }), AuthError::Kind::cancelled);
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_FALSE(keychain->contains(GoogleAuth::credentialKey));
}

TEST_F(GoogleSignInTest, StoredCredentialIsReadOnceAtStart)
{
    const auto c = credential("a", "r", clock->now().addSecs(600));
    keychain->put(GoogleAuth::credentialKey, c.toJSONBytes());
    auto &auth = makeAuth();
    EXPECT_EQ(auth.credential(), c);
    EXPECT_EQ(auth.grantedScopes().size(), 5);
    // Takes the item away behind the account's back: it stays signed in because it works from the
    // copy read at load.
    keychain->items.remove(MemorySecretStore::item(GoogleAuth::credentialKey));
    EXPECT_TRUE(auth.isSignedIn());

    // Damaged or incomplete items mean signed out, and stay where they are.
    for (const QByteArray &bad : {QByteArray("{oops"), QByteArray(R"({"accessToken":"a","refreshToken":"r","expiresAt":1})")}) {
        keychain->put(GoogleAuth::credentialKey, bad);
        // Replaces the fixture's account, so the reference taken above must not be used from here
        // on.
        auto &fresh = makeAuth();
        EXPECT_FALSE(fresh.isSignedIn());
        EXPECT_FALSE(fresh.currentEmail().has_value());
        EXPECT_FALSE(fresh.hasScope("openid"));
        EXPECT_TRUE(fresh.grantedScopes().isEmpty());
        EXPECT_EQ(keychain->value(GoogleAuth::credentialKey), bad);
    }
}

TEST_F(GoogleSignInTest, TheClientIDComesFromTheConfigurationByDefault)
{
    answerToken(FakeOAuthServer::tokenAnswer("a", "r", 3599, GoogleAuth::calendarScope));
    // These are the process-wide settings, not the fixture's own, so the key is removed again
    // below, before the checks, to keep it from other tests. The spaces around the value must be
    // trimmed.
    UserDefaults::shared().set(OAuthConfig::googleClientIDKey, QStringLiteral("  override-id  "));
    // Built by hand because makeAuth() would set clientID; left unset, it falls back to the
    // configuration. The account isn't loaded first, and signIn() has to work all the same.
    GoogleAuth::Options options;
    options.secrets = keychain;
    options.defaults = defaults;
    options.browser = browser;
    options.clock = clock;
    options.endpoints = oauth.endpoints();
    auth = std::make_unique<GoogleAuth>(options);
    await(auth->signIn());
    UserDefaults::shared().remove(OAuthConfig::googleClientIDKey);
    EXPECT_EQ(QUrlQuery(browser->opened.first()).queryItemValue("client_id"), "override-id");
    EXPECT_EQ(FakeOAuthServer::form(oauth.http.requests("/token").first().body).value("client_id"), "override-id");
}

TEST_F(GoogleSignInTest, DestroyedWhileTheSignInWaitsForTheBrowser)
{
    browser->redirect = [](const QUrlQuery &) { return std::optional<QByteArray>(); };
    auto &auth = makeAuth();
    bool done = false;
    std::exception_ptr error;
    // The callback writes to locals of this test by reference, so the test must wait for done
    // before it returns.
    Async::start<GoogleCredential>(auth.signIn(), [&](auto r) {
        error = r.error;
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return browser->opened.size() == 1; }));
    // Destroys the account while its sign-in is suspended. The local reference hides the member of
    // the same name and dangles from here on. The waiting caller must still be told, with
    // cancelled, rather than be left without an answer.
    this->auth.reset();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(authErrorOf([&] { std::rethrow_exception(error); }), AuthError::Kind::cancelled);
}
