// The whole Slack sign-in with a real browser: headless Chromium opens the
// fake relay's authorize page, follows its redirect to the loopback listener
// (opening whatever extra connections it likes), and the code is traded for
// the token at the relay. Nothing lands in the keyring: storing the token is
// the caller's work.

#include "SlackAuthTestSupport.h"

#include "testkit/HeadlessChromium.h"

using namespace QuorvantaTest;

TEST_F(SlackAuthFixture, SignInInARealBrowser)
{
    if (!HeadlessChromium::isInstalled())
        GTEST_SKIP() << "Chromium is not installed at /usr/bin/chromium (scripts/install-deps installs it); "
                        "the end-to-end browser sign-in was not run.";

    relay.setCode(QStringLiteral("browser-code"));
    relay.setToken(QStringLiteral("xoxp-browser-token"));
    auto chromium = std::make_shared<HeadlessChromium>();
    SlackAuth::Options options;
    options.browser = chromium;
    options.clock = clock;
    options.authURL = [this] { return authURL; };
    auth = std::make_unique<SlackAuth>(options);

    QString token;
    try {
        token = await(auth->signIn(), std::chrono::seconds(60));
    } catch (const std::exception &error) {
        FAIL() << "sign-in failed: " << error.what() << "\n" << chromium->output().toStdString();
    }

    EXPECT_EQ(token, "xoxp-browser-token");
    ASSERT_EQ(relay.authorizeRequests().size(), 1);
    EXPECT_EQ(relay.authorizeRequests().first().queryItemValue("state", QUrl::FullyDecoded),
              QUrlQuery(chromium->opened.first()).queryItemValue("state", QUrl::FullyDecoded));
    EXPECT_EQ(relay.exchangedCodes(), QList<QString>{"browser-code"});
    EXPECT_FALSE(auth->hasActiveServer());
    EXPECT_TRUE(refused(RelayBrowser::portOf(chromium->opened.first())));
}
