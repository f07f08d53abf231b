// The whole sign-in with a real browser: headless Chromium opens the consent
// page of the fake OAuth server, follows its redirect to the loopback listener
// (opening whatever extra connections it likes), and the credential lands in
// the keychain.

#include "GoogleAuthTestSupport.h"

#include "testkit/HeadlessChromium.h"

using namespace QuorvantaTest;

TEST_F(GoogleAuthFixture, SignInInARealBrowser)
{
    // A machine without Chromium skips the test with a reason instead of failing, so a run without
    // failures doesn't prove that this path was tried.
    if (!HeadlessChromium::isInstalled())
        GTEST_SKIP() << "Chromium is not installed at /usr/bin/chromium (scripts/install-deps installs it); "
                        "the end-to-end browser sign-in was not run.";

    // The address has capitals on purpose: the credential is expected to hold it in lower case.
    const QString id = FakeOAuthServer::jwt({{"email", "Browser.User@Example.com"}, {"exp", 1900000000}});
    oauth.http.on("POST", "/token",
                  FakeHttpServer::Response::json(FakeOAuthServer::tokenAnswer("browser-access", QStringLiteral("browser-refresh"), 3599,
                                                                             GoogleAuth::scopes().join(' '), id)));
    auto chromium = std::make_shared<HeadlessChromium>();
    GoogleAuth::Options options;
    options.secrets = keychain;
    options.defaults = defaults;
    options.browser = chromium;
    options.clock = clock;
    options.endpoints = oauth.endpoints();
    options.clientID = [] { return std::optional<QString>(QStringLiteral("client-1.apps")); };
    auth = std::make_unique<GoogleAuth>(options);

    GoogleCredential c;
    try {
        // A real browser has to start and load pages, hence the long wait. On failure its own
        // output joins the message, since the exception alone doesn't tell what the browser did.
        c = await(auth->signIn(), std::chrono::seconds(60));
    } catch (const std::exception &error) {
        FAIL() << "sign-in failed: " << error.what() << "\n" << chromium->output().toStdString();
    }

    EXPECT_EQ(oauth.consentRequests().size(), 1);
    EXPECT_EQ(c.accessToken, "browser-access");
    EXPECT_EQ(c.email, QStringLiteral("browser.user@example.com"));
    // Stops here when nothing was stored, because the next line dereferences the optional.
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(stored()->refreshToken, "browser-refresh");
    const auto form = FakeOAuthServer::form(oauth.http.requests("/token").first().body);
    EXPECT_EQ(form.value("code"), "code-1");
    // The verifier sent to the token endpoint must hash to the challenge that the browser carried
    // to the consent page, which ties both requests to one attempt.
    EXPECT_EQ(PKCE::challenge(form.value("code_verifier")), oauth.consentRequests().first().queryItemValue("code_challenge"));
}
