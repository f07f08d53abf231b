/*
 * Checks how GoogleAuth hands out, renews, stores and discards tokens, against a fake OAuth
 * server, keychain, browser and clock. A typical test registers the answer for /token, signs in
 * with a token that has a chosen number of seconds left, calls the auth object, and then compares
 * what the caller got with three places: the credential in memory, the one in the keychain, and
 * the requests the server counted. Many tests turn on overlap: a delayed answer holds a refresh
 * open while a second caller, a sign-out, another sign-in or the destruction of the object comes
 * in between. The delays run in real time, whereas token expiry is measured on the fake clock.
 */
#include "GoogleAuthTestSupport.h"

#include "Support/HTTPError.h"
#include "testkit/CapturingReporter.h"

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

using Response = FakeHttpServer::Response;

// Adds the scripting of the token endpoint to the shared fixture. Sign-in and refresh both post to
// /token, so the two helpers here see both kinds of request; tests that need different answers for
// them install their own handler.
class GoogleTokenTest : public GoogleAuthFixture {
protected:
    // The latest registration counts: a test can call this again between requests to change the
    // answer, as the 403 and 503 loop does. A delay in milliseconds keeps the request in flight so
    // that other calls can overlap it.
    void answerRefresh(const QByteArray &json, int status = 200, int delayMs = 0)
    {
        auto response = Response::json(json, status);
        response.delayMs = delayMs;
        oauth.http.on("POST", "/token", response);
    }
    // Counts every request to /token, a sign-in's code exchange included. Tests that wait for the
    // value 1 therefore do so before they start a sign-in.
    int refreshes() const { return oauth.http.count("/token"); }
};

} // namespace

// Pins the boundary of the margin. With 121 seconds left the old token is still given out; one
// second later 120 are left, which already counts as due, so the comparison has to be "more than
// 120" and not "at least 120".
TEST_F(GoogleTokenTest, ATokenIsHandedOutUntil120SecondsBeforeItsExpiry)
{
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access", std::nullopt));
    auto &auth = signedIn(121);
    EXPECT_EQ(await(auth.accessToken()), "old-access");
    EXPECT_EQ(refreshes(), 0);

    clock->advance(1s); // now exactly 120 seconds ahead: due
    EXPECT_EQ(await(auth.accessToken()), "new-access");
    ASSERT_EQ(refreshes(), 1);
    const auto form = FakeOAuthServer::form(oauth.http.requests("/token").first().body);
    // The whole form is compared, so an extra field fails the test too. No client secret was put
    // in the keychain here, and accordingly no client_secret field is sent.
    EXPECT_EQ(form, (QMap<QString, QString>{{"client_id", "client-1.apps"}, {"grant_type", "refresh_token"}, {"refresh_token", "refresh-1"}}));
    // Without a new refresh token the old one stays, in memory and in the keychain.
    EXPECT_EQ(auth.credential()->refreshToken, "refresh-1");
    EXPECT_EQ(stored()->accessToken, "new-access");
    // The new expiry is the moment of the answer on the fake clock plus the lifetime of 3599
    // seconds. Nothing advances that clock in between, so exact equality can be asked for.
    EXPECT_EQ(stored()->expiresAt, clock->now().addSecs(3599));
}

// With 60 seconds left the token is inside the margin, so each of the twenty calls needs a
// renewal. The answer takes 150 ms, which leaves the first call's refresh open while the other
// nineteen arrive and join it.
TEST_F(GoogleTokenTest, TwentyConcurrentCallersShareOneRefresh)
{
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access"), 200, 150);
    auto &auth = signedIn(60);
    // QCoro tasks start running when they are created, not when they are awaited. Collecting all
    // of them first is what makes the calls concurrent; awaiting each inside the first loop would
    // run them one after another.
    std::vector<QCoro::Task<QString>> calls;
    for (int i = 0; i < 20; ++i)
        calls.push_back(auth.accessToken());
    for (auto &call : calls)
        EXPECT_EQ(await(std::move(call)), "new-access");
    EXPECT_EQ(refreshes(), 1);
    // The shared refresh must be cleared once it ends, or later callers would join one that is
    // already over.
    EXPECT_FALSE(auth.isRefreshing());
}

// The token has 3000 seconds left, so only the force flag causes a refresh. Two forced calls in a
// row must still cost a single request, because the second finds the first one's refresh open.
TEST_F(GoogleTokenTest, ForcedRefreshesJoinTheOneInFlight)
{
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access", QStringLiteral("refresh-2"), 3599, "openid " + GoogleAuth::calendarScope),
                  200, 150);
    auto &auth = signedIn(3000);
    auto first = auth.accessToken(true);
    auto second = auth.accessToken(true);
    // A caller that finds the token fresh is not held up by the refresh.
    EXPECT_EQ(await(auth.accessToken()), "old-access");
    EXPECT_EQ(await(std::move(first)), "new-access");
    EXPECT_EQ(await(std::move(second)), "new-access");
    EXPECT_EQ(refreshes(), 1);
    // A new refresh token and a narrower scope replace the old ones, also in the keychain.
    EXPECT_EQ(stored()->refreshToken, "refresh-2");
    // The scopes come from the answer to the refresh and replace the earlier set instead of being
    // merged into it. That is why the Gmail scope, absent from the answer, is gone afterwards.
    EXPECT_EQ(auth.grantedScopes(), (QSet<QString>{"openid", GoogleAuth::calendarScope}));
    EXPECT_FALSE(auth.hasScope(GoogleAuth::gmailScope));
}

// The refresh belongs to the auth object and not to the caller that triggered it. Cancelling that
// caller ends its own wait with CancellationError, while the request runs on for the joiner and
// its result is saved as usual.
TEST_F(GoogleTokenTest, AWaiterThatGivesUpDoesNotCancelTheSharedRefresh)
{
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access"), 200, 200);
    auto &auth = signedIn(0);
    Async::CancelToken impatient;
    // This call comes first and so starts the refresh; the next one joins. The order matters,
    // since cancelling a mere joiner would not show that the refresh outlives its starter.
    auto owner = auth.accessToken(false, impatient);
    auto joiner = auth.accessToken();
    impatient.cancel();
    EXPECT_THROW(await(std::move(owner)), CancellationError);
    EXPECT_EQ(await(std::move(joiner)), "new-access");
    EXPECT_EQ(refreshes(), 1);
    // The refresh was kept although the caller that started it had left.
    EXPECT_EQ(auth.credential()->accessToken, "new-access");
    EXPECT_EQ(stored()->accessToken, "new-access");
}

// Status 400 or 401 from the token endpoint means that the refresh token is no longer accepted, so
// the credential is dropped from memory and keychain. The OAuth error code affects the log entry,
// not the outcome: a body that is not JSON, or whose "error" is not a string, is logged as
// "unknown" and signs out all the same.
TEST_F(GoogleTokenTest, RefusedRefreshSignsOut)
{
    struct Case {
        int status;
        QByteArray body;
        QString oauthError;
    };
    const QList<Case> cases = {
        {400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", "invalid_grant"},
        {400, R"({"error":"unauthorized_client"})", "unauthorized_client"},
        {401, "<html>Unauthorized</html>", "unknown"},
        {400, R"({"error":7})", "unknown"},
    };
    for (const auto &c : cases) {
        CapturedLog log;
        answerRefresh(c.body, c.status);
        // Signs in afresh for each case, because the previous case ended with the credential
        // cleared.
        auto &auth = signedIn(10);
        EXPECT_EQ(authErrorOf([&] { await(auth.accessToken()); }), AuthError::Kind::reauthRequired);
        EXPECT_FALSE(auth.isSignedIn());
        EXPECT_FALSE(stored().has_value());
        const auto entries = log.flushed();
        // The checks inside the loop run only for a matching entry. Without this flag the test
        // would pass when nothing was logged.
        bool found = false;
        for (const auto &e : entries) {
            if (e.event != "google.refresh_rejected")
                continue;
            found = true;
            EXPECT_EQ(e.level, Log::Level::warning);
            EXPECT_EQ(e.fields->value("http.status"), QString::number(c.status));
            EXPECT_EQ(e.fields->value("oauth_error"), c.oauthError);
            EXPECT_EQ(e.fields->value("cause"), "http");
        }
        EXPECT_TRUE(found) << c.status;
        // The first failure asks for a new sign-in. From then on there is no credential left, so
        // the same call reports notSignedIn.
        EXPECT_EQ(authErrorOf([&] { await(auth.accessToken()); }), AuthError::Kind::notSignedIn);
    }
}

// A 403 or 503 says nothing final about the refresh token, so the HTTPError goes to the caller and
// the credential stays. One auth object is used throughout, and the request count grows by one per
// call: 2 after the loop, 3 after the success. A failed refresh is thus neither remembered nor
// repeated within the same call.
TEST_F(GoogleTokenTest, OtherRefreshFailuresKeepTheCredentialAndTryAgainNextTime)
{
    auto &auth = signedIn(10);
    for (int status : {403, 503}) {
        answerRefresh(R"({"error":"backend"})", status);
        try {
            await(auth.accessToken());
            FAIL() << "no error";
        } catch (const HTTPError &error) {
            EXPECT_EQ(error.status(), status);
        }
        EXPECT_TRUE(auth.isSignedIn());
        EXPECT_TRUE(stored().has_value());
    }
    EXPECT_EQ(refreshes(), 2);
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access"));
    EXPECT_EQ(await(auth.accessToken()), "new-access");
    EXPECT_EQ(refreshes(), 3);
}

TEST_F(GoogleTokenTest, WithoutAClientIDARefreshSignsOutWithoutARequest)
{
    CapturedLog log;
    auto &auth = signedIn(10);
    // Removed after the sign-in, so the test also shows that the client ID is looked up at the
    // time of the refresh and not kept from construction.
    clientID.reset();
    EXPECT_EQ(authErrorOf([&] { await(auth.accessToken()); }), AuthError::Kind::reauthRequired);
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_FALSE(stored().has_value());
    EXPECT_EQ(refreshes(), 0);
    // This path ends before a request is made, yet it has to clear the refresh state like the
    // others do.
    EXPECT_FALSE(auth.isRefreshing());
    const auto rejected = [&] {
        for (const auto &e : log.flushed())
            if (e.event == "google.refresh_rejected")
                return e;
        return Log::Entry{};
    }();
    EXPECT_EQ(rejected.level, Log::Level::error);
    EXPECT_EQ(rejected.fields->value("cause"), "no_client_id");
}

// A sign-out makes a refresh in flight worthless: its callers get an exception, and the answer
// that arrives later must not bring the credential back to memory or keychain.
TEST_F(GoogleTokenTest, ASignOutDuringARefreshDiscardsItsAnswer)
{
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access"), 200, 200);
    auto &auth = signedIn(10);
    auto owner = auth.accessToken();
    auto joiner = auth.accessToken();
    // Makes sure the request has reached the server before the sign-out. Otherwise the sign-out
    // could come first and no late answer would be tested.
    ASSERT_TRUE(spinUntil([&] { return refreshes() == 1; }));
    await(auth.signOut());
    EXPECT_THROW(await(std::move(owner)), std::exception);
    EXPECT_THROW(await(std::move(joiner)), std::exception);
    // The condition is never true, so this just runs the event loop for 300 ms. That is longer
    // than the 200 ms delay of the answer, which gives a wrongly kept refresh the time to show
    // itself in the checks below.
    spinUntil([] { return false; }, 300ms);
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_FALSE(stored().has_value());
    // The refresh token was revoked, the access token sent nowhere.
    const auto revokes = oauth.http.requests("/revoke");
    ASSERT_EQ(revokes.size(), 1);
    EXPECT_EQ(FakeOAuthServer::form(revokes.first().body), (QMap<QString, QString>{{"token", "refresh-1"}}));
}

// A refresh is tied to the credential it started from. When its answer arrives after another
// account has signed in, the result is dropped, and the old caller gets notSignedIn instead of a
// token that belongs to someone else.
TEST_F(GoogleTokenTest, ASignInOfAnotherAccountDuringARefreshWins)
{
    auto &auth = signedIn(10);
    // The refresh of the old account is slow; the sign-in's exchange answers at once.
    oauth.http.onHandler("POST", "/token", [](const FakeHttpServer::Request &request) {
        // Both requests go to the same path and differ in grant_type. The refresh is held for 300
        // ms so that the sign-in's exchange overtakes it.
        const auto form = FakeOAuthServer::form(request.body);
        if (form.value("grant_type") == "refresh_token") {
            auto slow = Response::json(FakeOAuthServer::tokenAnswer("old-renewed"));
            slow.delayMs = 300;
            return slow;
        }
        return Response::json(FakeOAuthServer::tokenAnswer("other-access", QStringLiteral("other-refresh"), 3599, GoogleAuth::calendarScope));
    });
    auto owner = auth.accessToken();
    ASSERT_TRUE(spinUntil([&] { return refreshes() == 1; }));
    EXPECT_EQ(await(auth.signIn()).refreshToken, "other-refresh");
    EXPECT_EQ(authErrorOf([&] { await(std::move(owner)); }), AuthError::Kind::notSignedIn);
    EXPECT_EQ(auth.credential()->accessToken, "other-access");
    EXPECT_EQ(stored()->refreshToken, "other-refresh");
}

// A refusal that arrives after another account signed in must not sign that account out.
TEST_F(GoogleTokenTest, ARefusalOfTheOldAccountsRefreshLeavesANewerAccountSignedIn)
{
    auto &auth = signedIn(10);
    oauth.http.onHandler("POST", "/token", [](const FakeHttpServer::Request &request) {
        const auto form = FakeOAuthServer::form(request.body);
        if (form.value("grant_type") == "refresh_token") {
            auto refused = Response::json(R"({"error":"invalid_grant"})", 400);
            refused.delayMs = 300;
            return refused;
        }
        return Response::json(FakeOAuthServer::tokenAnswer("other-access", QStringLiteral("other-refresh"), 3599, GoogleAuth::calendarScope));
    });
    auto owner = auth.accessToken();
    ASSERT_TRUE(spinUntil([&] { return refreshes() == 1; }));
    EXPECT_EQ(await(auth.signIn()).refreshToken, "other-refresh");
    // The old caller still learns that its own refresh token was refused, hence reauthRequired. In
    // the test before, the server had accepted that token, and the caller got notSignedIn.
    EXPECT_EQ(authErrorOf([&] { await(std::move(owner)); }), AuthError::Kind::reauthRequired);
    ASSERT_TRUE(auth.isSignedIn());
    EXPECT_EQ(auth.credential()->refreshToken, "other-refresh");
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(stored()->refreshToken, "other-refresh");
}

// Losing the keychain copy does not cost the caller the token: the renewed one is used from memory
// and the failure goes to the log as an error.
TEST_F(GoogleTokenTest, AFailedSaveOfARenewedTokenIsLoggedAndTheTokenUsed)
{
    CapturedLog log;
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access"));
    auto &auth = signedIn(10);
    // Set after the sign-in, so that just the save of the renewed token fails.
    keychain->failWrites = true;
    EXPECT_EQ(await(auth.accessToken()), "new-access");
    EXPECT_EQ(auth.credential()->accessToken, "new-access");
    bool logged = false;
    for (const auto &e : log.flushed()) {
        if (e.event == "google.persist_failed") {
            logged = true;
            EXPECT_EQ(e.level, Log::Level::error);
            EXPECT_EQ(e.fields->value("keychain.status"), QString::number(KeychainError::interactionNotAllowed));
        }
    }
    EXPECT_TRUE(logged);
}

// The access token has 3000 seconds left in every case, so a refresh here is caused by the ID
// token alone. An ID token with 600 seconds left is handed out as it is; one with 60 seconds, or
// without a readable expiry, is renewed first.
TEST_F(GoogleTokenTest, IDTokenIsRenewedWhenDueOrUnreadable)
{
    const auto idExpiring = [&](qint64 secondsAhead) {
        return FakeOAuthServer::jwt({{"email", "kim@example.com"}, {"exp", double(clock->now().toSecsSinceEpoch() + secondsAhead)}});
    };
    // Ten minutes ahead: handed out without a request.
    const QString fresh = idExpiring(600);
    auto &first = signedIn(3000, fresh);
    EXPECT_EQ(await(first.idToken()), fresh);
    EXPECT_EQ(await(first.idToken()), fresh); // handing it out leaves it in place
    EXPECT_EQ(refreshes(), 0);

    // One minute ahead, or without "exp": a forced refresh first.
    const QString renewed = idExpiring(3600);
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access", std::nullopt, 3599, std::nullopt, renewed));
    for (const QString &old : {idExpiring(60), FakeOAuthServer::jwt({{"email", "kim@example.com"}})}) {
        // Resets the request count, so that each of the two cases is checked for exactly one
        // refresh of its own.
        oauth.http.clearRequests();
        EXPECT_EQ(await(signedIn(3000, old).idToken()), renewed);
        EXPECT_EQ(refreshes(), 1);
    }
}

// Two limits apply. The margin decides whether to try a refresh; the real expiry decides whether
// the token may be given out afterwards. A token 5 seconds past its expiry is refused when the
// refresh brings no new one, while one with 60 seconds left is due for renewal but still usable.
TEST_F(GoogleTokenTest, AnExpiredIDTokenIsNeverHandedOut)
{
    // The forced refresh brings no new ID token.
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access", std::nullopt));
    const QString expired = FakeOAuthServer::jwt({{"exp", double(clock->now().toSecsSinceEpoch() - 5)}});
    auto &auth = signedIn(3000, expired);
    EXPECT_EQ(authErrorOf([&] { await(auth.idToken()); }), AuthError::Kind::reauthRequired);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_TRUE(auth.isSignedIn()); // the access token itself was renewed

    // Still valid (though within the margin) after such a refresh: handed out.
    oauth.http.clearRequests();
    const QString soon = FakeOAuthServer::jwt({{"exp", double(clock->now().toSecsSinceEpoch() + 60)}});
    EXPECT_EQ(await(signedIn(3000, soon).idToken()), soon);

    // No ID token at all.
    EXPECT_EQ(authErrorOf([&] { await(signedIn(3000).idToken()); }), AuthError::Kind::reauthRequired);
}

// Without a credential, token requests fail at once, and a sign-out has nothing to revoke. It
// still deletes the keychain entry and logs the clearing once.
TEST_F(GoogleTokenTest, SigningOutWhileSignedOut)
{
    CapturedLog log;
    auto &auth = makeAuth();
    EXPECT_EQ(authErrorOf([&] { await(auth.accessToken()); }), AuthError::Kind::notSignedIn);
    EXPECT_EQ(authErrorOf([&] { await(auth.idToken()); }), AuthError::Kind::notSignedIn);
    const int writes = keychain->writes;
    await(auth.signOut());
    EXPECT_EQ(keychain->writes, writes + 1); // the delete still happens
    EXPECT_EQ(oauth.http.count("/revoke"), 0);
    int cleared = 0;
    for (const auto &e : log.flushed())
        cleared += e.event == "google.credentials_cleared" ? 1 : 0;
    EXPECT_EQ(cleared, 1);
}

// The steps of a sign-out do not depend on each other: when the keychain refuses the delete, the
// credential still leaves memory and the revoke request is still sent.
TEST_F(GoogleTokenTest, AFailedDeleteAtSignOutIsLoggedAndTheSignOutGoesOn)
{
    CapturedLog log;
    auto &auth = signedIn(3000);
    keychain->failWrites = true;
    await(auth.signOut());
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_EQ(oauth.http.count("/revoke"), 1);
    bool logged = false;
    for (const auto &e : log.flushed())
        logged = logged || e.event == "google.sign_out_persist_failed";
    EXPECT_TRUE(logged);
}

// No token, code, verifier or client secret reaches the log in clear.
TEST_F(GoogleTokenTest, SecretsNeverReachTheLog)
{
    CapturedLog log;
    const QString id = FakeOAuthServer::jwt({{"email", "kim@example.com"}, {"exp", 1}});
    keychain->put(GoogleAuth::clientSecretKey, "GOCSPX-secret-value");
    oauth.setCode(QStringLiteral("4/0Acode-value"));
    answerRefresh(FakeOAuthServer::tokenAnswer("ya29.access-value", QStringLiteral("1//refresh-value"), 3599, GoogleAuth::calendarScope, id));
    browser->redirect = [](const QUrlQuery &consent) {
        // Echoes the state parameter of the consent request, as a real redirect does, together
        // with the code registered at the fake server.
        return std::optional<QByteArray>("state=" + consent.queryItemValue("state").toUtf8() + "&code=4/0Acode-value");
    };
    auto &auth = makeAuth();
    await(auth.signIn());
    // The verifier is made during the sign-in, so it can't be a constant of the test. It is taken
    // from the first /token request, which is the code exchange.
    const QString verifier = FakeOAuthServer::form(oauth.http.requests("/token").first().body).value("code_verifier");
    await(auth.accessToken(true));
    answerRefresh(R"({"error":"invalid_grant"})", 400);
    EXPECT_ANY_THROW(await(auth.accessToken(true)));
    await(signedIn(3000).signOut());

    const auto entries = log.flushed();
    // With no entries the search below would check nothing and pass.
    EXPECT_FALSE(entries.empty());
    for (const auto &e : entries) {
        const QString line = QString::fromUtf8(e.toJSON());
        for (const QString &secret : {QStringLiteral("ya29.access-value"), QStringLiteral("1//refresh-value"), QStringLiteral("refresh-1"),
                                      QStringLiteral("4/0Acode-value"), QStringLiteral("GOCSPX-secret-value"), verifier, id})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// The browser gives no redirect, which leaves the sign-in pending. A refresh has to complete
// meanwhile, and cancelling the sign-in must leave the account that was already there untouched.
TEST_F(GoogleTokenTest, ASignInWaitingForTheBrowserDoesNotHoldUpTokenRequests)
{
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access"));
    browser->redirect = [](const QUrlQuery &) { return std::nullopt; };
    auto &auth = signedIn(10);
    auto signIn = auth.signIn();
    EXPECT_EQ(await(auth.accessToken()), "new-access");
    auth.cancelSignIn();
    EXPECT_EQ(authErrorOf([&] { await(std::move(signIn)); }), AuthError::Kind::cancelled);
    EXPECT_TRUE(auth.isSignedIn());
}

// A token needs exactly three non-empty pieces, and the middle one must be base64url that decodes
// to a JSON object. Two or four pieces, an array such as [1], or characters outside the alphabet
// give no claims.
TEST(GoogleAuthJWT, ClaimsAndExpiry)
{
    const auto b64 = [](const QByteArray &json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    const QString payload = b64(R"({"email":"a@b.c","exp":1767225600.5})");
    EXPECT_EQ(GoogleAuth::claims("h." + payload + ".s")->value("email").toString(), "a@b.c");
    // Empty pieces are dropped before counting.
    EXPECT_TRUE(GoogleAuth::claims("h.." + payload + ".s.").has_value());
    EXPECT_FALSE(GoogleAuth::claims("h." + payload).has_value());
    EXPECT_FALSE(GoogleAuth::claims("h." + payload + ".s.x").has_value());
    EXPECT_FALSE(GoogleAuth::claims("h." + b64("[1]") + ".s").has_value());
    EXPECT_FALSE(GoogleAuth::claims("h.!!!.s").has_value());

    // The fraction of "exp" survives: 1767225600.5 seconds become 1767225600500 milliseconds. An
    // "exp" given as a string, or none at all, yields no expiry, which idToken treats as due.
    EXPECT_EQ(GoogleAuth::expiry("h." + payload + ".s"), QDateTime::fromMSecsSinceEpoch(1767225600500, Qt::UTC));
    EXPECT_FALSE(GoogleAuth::expiry("h." + b64(R"({"exp":"1767225600"})") + ".s").has_value());
    EXPECT_FALSE(GoogleAuth::expiry("h." + b64(R"({"email":"a@b.c"})") + ".s").has_value());
}

// When the keychain refuses the delete, a flag in the defaults remembers it. The next start looks
// at that flag before it trusts the stored credential, so the account stays signed out even while
// the entry still exists. Once the delete succeeds, the flag is cleared.
TEST_F(GoogleTokenTest, ASignOutTheKeyringRefusedIsFinishedBeforeTheCredentialIsNextRead)
{
    auto &auth = signedIn(3000);
    keychain->failWrites = true;
    EXPECT_FALSE(await(auth.signOut())); // the caller learns the keyring kept it
    EXPECT_FALSE(auth.isSignedIn());
    EXPECT_TRUE(stored().has_value());
    EXPECT_TRUE(defaults->boolean(GoogleAuth::pendingDeleteKey));

    // Still locked at the next start: signed out all the same.
    EXPECT_FALSE(makeAuth().isSignedIn());
    // Unlocked: the delete is carried out first.
    keychain->failWrites = false;
    EXPECT_FALSE(makeAuth().isSignedIn());
    EXPECT_FALSE(stored().has_value());
    EXPECT_FALSE(defaults->boolean(GoogleAuth::pendingDeleteKey));
    // A new sign-in followed by a sign-out works normally again, and true tells the caller that
    // the entry is gone.
    EXPECT_TRUE(await(signedIn(3000).signOut()));
}

TEST_F(GoogleTokenTest, TheKeyringIsCalledOnlyOnItsWorkerAfterStart)
{
    keychain->put(GoogleAuth::clientSecretKey, "GOCSPX-secret");
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access"));
    auto &auth = signedIn(10);
    // Taken after the sign-in setup, because calls on the main thread are allowed up to this
    // point. From here on the count must not rise, neither for reading the secret and saving the
    // renewal nor for the delete.
    const int atStart = keychain->mainThreadCalls;
    EXPECT_EQ(await(auth.accessToken()), "new-access"); // reads the client secret, saves the renewal
    EXPECT_EQ(FakeOAuthServer::form(oauth.http.requests("/token").first().body).value("client_secret"), "GOCSPX-secret");
    EXPECT_EQ(stored()->accessToken, "new-access");
    await(auth.signOut());
    EXPECT_FALSE(stored().has_value());
    EXPECT_EQ(keychain->mainThreadCalls, atStart);
}

// The server claims a lifetime of 100000000000000 seconds, and the credential gets 365 * 86400 =
// 31536000, one year. The second start proves that the stored form of that date can be read back.
TEST_F(GoogleTokenTest, AHugeLifetimeIsClampedSoTheCredentialStillReadsAtTheNextStart)
{
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access", std::nullopt, 100000000000000));
    auto &auth = signedIn(10);
    EXPECT_EQ(await(auth.accessToken()), "new-access");
    EXPECT_EQ(auth.credential()->expiresAt, clock->now().addSecs(365 * 86400));
    EXPECT_TRUE(makeAuth().isSignedIn());
    // The local reference of the same name hides the fixture's member. this->auth is used to reach
    // the instance that the line above has just put in place.
    EXPECT_EQ(this->auth->credential()->accessToken, "new-access");
}

// A forced request normally joins a refresh in flight, but not one that was started for another
// account. Here the old refresh is open for 600 ms, and the new account's request must send its
// own and get "b-renewed".
TEST_F(GoogleTokenTest, AForcedRequestAfterAnotherAccountSignedInNeverGetsTheOldAccountsToken)
{
    // The old account's refresh is slow; the new account's sign-in and refresh are not.
    oauth.http.onHandler("POST", "/token", [](const FakeHttpServer::Request &r) {
        const auto form = FakeOAuthServer::form(r.body);
        if (form.value("grant_type") == "authorization_code")
            return Response::json(FakeOAuthServer::tokenAnswer("b-access", QStringLiteral("refresh-b"), 3599,
                                                               GoogleAuth::scopes().join(' ')));
        if (form.value("refresh_token") == "refresh-1") {
            auto slow = Response::json(FakeOAuthServer::tokenAnswer("a-renewed", std::nullopt));
            slow.delayMs = 600;
            return slow;
        }
        return Response::json(FakeOAuthServer::tokenAnswer("b-renewed", std::nullopt));
    });
    auto &auth = signedIn(10);
    bool oldDone = false;
    // Started with a callback, so that the test can tell when the old request has ended without
    // caring whether it ended in a value or an error.
    Async::start<QString>(auth.accessToken(), [&](auto) { oldDone = true; });
    ASSERT_TRUE(spinUntil([&] { return refreshes() == 1; }));
    await(auth.signIn());
    EXPECT_EQ(auth.credential()->refreshToken, "refresh-b");

    EXPECT_EQ(await(auth.accessToken(true)), "b-renewed");
    // The last two checks mean something only after the slow answer has been dealt with; before
    // that, a wrong overwrite could still be to come.
    ASSERT_TRUE(spinUntil([&] { return oldDone; }));
    // The old account's renewal never replaced the new account.
    EXPECT_EQ(auth.credential()->accessToken, "b-renewed");
    EXPECT_EQ(stored()->refreshToken, "refresh-b");
}

// Destroying the auth object must end a waiting idToken call with an error. A call that never
// completes, or that resumes and touches the destroyed object, is what this guards against.
TEST_F(GoogleTokenTest, DestroyedWhileAnIDTokenWaitsForItsRefresh)
{
    answerRefresh(FakeOAuthServer::tokenAnswer("new-access", std::nullopt, 3599, std::nullopt,
                                               FakeOAuthServer::jwt({{"exp", double(clock->now().toSecsSinceEpoch() + 3600)}})),
                  200, 200);
    auto &auth = signedIn(3000);
    bool done = false;
    std::exception_ptr error;
    Async::start<QString>(auth.idToken(), [&](auto r) {
        error = r.error;
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return refreshes() == 1; }));
    // The local reference is dangling from here on, so the rest of the test uses only its own
    // variables.
    this->auth.reset();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(error);
}

// Construction and loading are separate steps. A token request made before the load has finished
// waits for it instead of reporting notSignedIn, and the single counted read shows that later
// loads reuse the same result.
TEST_F(GoogleTokenTest, TheStoredCredentialIsReadOffTheMainThreadOnce)
{
    auto c = credential(QStringLiteral("stored-access"), QStringLiteral("refresh-1"), clock->now().addSecs(3000));
    keychain->put(GoogleAuth::credentialKey, c.toJSONBytes());
    makeUnloadedAuth();

    // Constructing reads nothing; the account shows once the read has ended.
    EXPECT_EQ(keychain->reads, 0);
    EXPECT_FALSE(auth->isSignedIn());
    // A token request waits for the read itself, and later loads join it.
    EXPECT_EQ(await(auth->accessToken()), "stored-access");
    await(auth->load());
    EXPECT_TRUE(auth->isLoaded());
    EXPECT_EQ(auth->currentEmail(), QStringLiteral("kim@example.com"));
    EXPECT_EQ(keychain->reads, 1);
}

// The sign-out arrives while the load is under way. Whatever that load finds must not become the
// current credential afterwards.
TEST_F(GoogleTokenTest, ASignOutBeforeTheStoredReadEndsWins)
{
    auto c = credential(QStringLiteral("stored-access"), QStringLiteral("refresh-1"), clock->now().addSecs(3000));
    keychain->put(GoogleAuth::credentialKey, c.toJSONBytes());
    makeUnloadedAuth();

    auto loading = auth->load();
    await(auth->signOut());
    // Waits for the load to end before checking, since its late result is what could undo the
    // sign-out.
    await(std::move(loading));
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_FALSE(stored().has_value());
}
