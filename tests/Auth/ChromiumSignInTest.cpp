// The whole sign-in with a real browser: headless Chromium opens the consent
// page of the fake OAuth server, follows its redirect to the loopback listener
// (opening whatever extra connections it likes), and the credential lands in
// the keychain.

#include "GoogleAuthTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace QuorvantaTest;

namespace {

const QString chromiumPath = QStringLiteral("/usr/bin/chromium");

class ChromiumBrowser final : public BrowserOpener {
public:
    ~ChromiumBrowser() override
    {
        for (auto *process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    bool open(const QUrl &url) override
    {
        auto *process = new QProcess();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(chromiumPath, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                      QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                                      QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                                      QStringLiteral("--user-data-dir=") + m_profile.path(), url.toString(QUrl::FullyEncoded)});
        m_processes.append(process);
        return process->waitForStarted(10000);
    }

    QString output() const
    {
        QString out;
        for (auto *process : m_processes)
            out += QString::fromLocal8Bit(process->readAll());
        return out;
    }

private:
    QTemporaryDir m_profile;
    QList<QProcess *> m_processes;
};

} // namespace

TEST_F(GoogleAuthFixture, SignInInARealBrowser)
{
    if (!QFile::exists(chromiumPath))
        GTEST_SKIP() << "Chromium is not installed at /usr/bin/chromium (scripts/install-deps installs it); "
                        "the end-to-end browser sign-in was not run.";

    const QString id = FakeOAuthServer::jwt({{"email", "Browser.User@Example.com"}, {"exp", 1900000000}});
    oauth.http.on("POST", "/token",
                  FakeHttpServer::Response::json(FakeOAuthServer::tokenAnswer("browser-access", QStringLiteral("browser-refresh"), 3599,
                                                                             GoogleAuth::scopes().join(' '), id)));
    auto chromium = std::make_shared<ChromiumBrowser>();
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
        c = await(auth->signIn(), std::chrono::seconds(60));
    } catch (const std::exception &error) {
        FAIL() << "sign-in failed: " << error.what() << "\n" << chromium->output().toStdString();
    }

    EXPECT_EQ(oauth.consentRequests().size(), 1);
    EXPECT_EQ(c.accessToken, "browser-access");
    EXPECT_EQ(c.email, QStringLiteral("browser.user@example.com"));
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(stored()->refreshToken, "browser-refresh");
    const auto form = FakeOAuthServer::form(oauth.http.requests("/token").first().body);
    EXPECT_EQ(form.value("code"), "code-1");
    EXPECT_EQ(PKCE::challenge(form.value("code_verifier")), oauth.consentRequests().first().queryItemValue("code_challenge"));
}
