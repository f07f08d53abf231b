// The whole Slack sign-in with a real browser: headless Chromium opens the
// fake relay's authorize page, follows its redirect to the loopback listener
// (opening whatever extra connections it likes), and the code is traded for
// the token at the relay. Nothing lands in the keyring: storing the token is
// the caller's work.

#include "SlackAuthTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace QuorvantaTest;

namespace {

const QString chromiumPath = QStringLiteral("/usr/bin/chromium");

class HeadlessChromium final : public BrowserOpener {
public:
    ~HeadlessChromium() override
    {
        for (auto *process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    bool open(const QUrl &url) override
    {
        opened.append(url);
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

    QList<QUrl> opened;

private:
    QTemporaryDir m_profile;
    QList<QProcess *> m_processes;
};

} // namespace

TEST_F(SlackAuthFixture, SignInInARealBrowser)
{
    if (!QFile::exists(chromiumPath))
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
