// The About tab: the reports switch with the real reporting engine, the
// support actions and the update status.
#include "Diagnostics/ReportingTestSupport.h"
#include "testkit/CapturingReporter.h"
#include "testkit/RecordingBrowser.h"

#include "Distribution/Updater.h"
#include "Views/Settings/AboutPane.h"
#include "Views/Settings/ThemedLabel.h"
#include "Views/Settings/UpdateStatusView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace QuorvantaTest;
using namespace std::chrono_literals;

namespace {

// An updater whose state a test sets; the engine itself never runs.
class TestUpdater : public Updater {
public:
    // Opens up the inherited setter, so a test can put the pane in front of a chosen status
    // without an update check.
    void set(Status status) { setStatus(std::move(status)); }
    // Changes the field and tells nobody. A pane that is already open notices it with the next
    // set(), so call that afterwards.
    void setController(bool started) { m_started = started; }
    void hold(InstallAction install) { m_pendingInstall = std::move(install); }
};

// Adds the pane's dependencies to the reporting fixture, whose server, log and spool show what
// really left the application or stayed in it.
class AboutPaneTest : public ReportingFixture {
protected:
    void SetUp() override
    {
        // The base comes first, before this class sets up its settings file.
        ReportingFixture::SetUp();
        defaults = std::make_unique<UserDefaults>(dir.filePath("settings.conf"));
    }

    std::unique_ptr<AboutPane> make()
    {
        // Starts from the standard dependencies and replaces the ones the tests watch or need
        // fixed, such as the version, the browser and the support callbacks.
        AboutPane::Dependencies deps = AboutPane::standard();
        deps.updater = &updater;
        deps.packaged = false;
        deps.defaults = defaults.get();
        deps.version = "2.3.1";
        deps.build = "417";
        deps.site = "https://quorvanta.example/en";
        deps.browser = browser;
        // Numbers its reports, so a test can tell a freshly made report from a repeated one.
        deps.diagnostics = [this] { return QStringLiteral("report %1").arg(++reports); };
        deps.showLogs = [this] { ++logsShown; };
        deps.sendFeedback = [this] { ++feedback; };
        return std::make_unique<AboutPane>(deps);
    }

    std::unique_ptr<UserDefaults> defaults;
    TestUpdater updater;
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    int reports = 0;
    int logsShown = 0;
    int feedback = 0;
};

TEST_F(AboutPaneTest, SwitchingReportsOffStopsForwardingAtOnce)
{
    server.answer({503}); // nothing is delivered, so whatever is stored stays in the spool
    ASSERT_TRUE(startReporting());
    auto pane = make();
    EXPECT_TRUE(pane->reportsSwitch()->isChecked()); // no stored key counts as on
    EXPECT_EQ(pane->reportsNote()->text(), "Helps fix problems quickly. No note, email, or Slack content is sent.");
    EXPECT_FALSE(pane->testReportButton()->isHidden());

    pane->reportsSwitch()->click();
    EXPECT_FALSE(ErrorReporting::isRunning());
    // Off is stored as an explicit false, because a missing key counts as on.
    EXPECT_EQ(defaults->value(ErrorReporting::telemetryKey), QVariant(false));
    EXPECT_EQ(pane->reportsNote()->text(), "Off. Crashes and errors stay in the local log only.");
    EXPECT_TRUE(pane->testReportButton()->isHidden());

    // An error written after the switch went off. It must reach the local log file and leave the
    // spool empty.
    log->write(Log::Level::error, Log::Category::app, QStringLiteral("later.failed"));
    log->flush();
    EXPECT_TRUE(spooled().isEmpty());
    EXPECT_EQ(entriesWithEvent(readLogEntries(log->currentFilePath()), "later.failed").size(), 1u);

    // Back on in the same run: reports start only at the next launch.
    pane->reportsSwitch()->click();
    // Turning the switch back on stores the wish but does not restart the engine, so the test
    // button stays hidden as well.
    EXPECT_FALSE(ErrorReporting::isRunning());
    EXPECT_EQ(pane->reportsNote()->text(), "Takes effect the next time Quorvanta starts.");
    EXPECT_TRUE(pane->testReportButton()->isHidden());
}

TEST_F(AboutPaneTest, TestReportIsSentOnceAndDisablesTheButton)
{
    ASSERT_TRUE(startReporting());
    auto pane = make();
    pane->testReportButton()->click();
    EXPECT_EQ(pane->testSent(), true);
    EXPECT_EQ(pane->testReportButton()->text(), "Test Report Sent");
    EXPECT_FALSE(pane->testReportButton()->isEnabled());
    // Asks the server, not the pane: one click made one request.
    EXPECT_EQ(server.count(FakeReportServer::storePath), 1);
}

TEST_F(AboutPaneTest, SupportActions)
{
    auto pane = make();
    EXPECT_TRUE(pane->testReportButton()->isHidden()); // reports do not run here
    pane->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "report 1");
    EXPECT_EQ(pane->copyButton()->text(), "Copied");
    pane->copyButton()->click();
    // The second press makes a new report and does not copy the first one again, while the button
    // goes on saying "Copied".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "report 2");
    EXPECT_EQ(pane->copyButton()->text(), "Copied");

    pane->showLogsButton()->click();
    pane->feedbackButton()->click();
    pane->permissionsButton()->click();
    EXPECT_EQ(logsShown, 1);
    EXPECT_EQ(feedback, 1);
    ASSERT_EQ(browser->opened.size(), 1);
    // The configured site ends in /en, but the path of the opened page is /permissions with no /en
    // before it.
    EXPECT_EQ(browser->opened[0].path(), "/permissions");
}

TEST_F(AboutPaneTest, AutomaticInstallShowsOnlyWithAController)
{
    auto pane = make();
    EXPECT_TRUE(pane->automaticSwitch()->isHidden());
    updater.setController(true);
    // The status itself does not matter here; setting one makes the open pane look at the updater
    // again.
    updater.set(Updater::Status::of(Updater::Status::Kind::checking));
    EXPECT_FALSE(pane->automaticSwitch()->isHidden());
}

TEST_F(AboutPaneTest, InstallNowLogsOnceAndClearsThePendingInstallBeforeItRuns)
{
    auto pane = make();
    int runs = 0;
    // Starts as true, so the check below also fails if the install does not run at all.
    bool pendingWhileRunning = true;
    // Looks at the updater from inside the running install. The pending install must already be
    // cleared by then, so that the same one cannot be started twice.
    updater.hold([&] {
        ++runs;
        pendingWhileRunning = bool(updater.pendingInstall());
    });
    // The install is held before the status turns ready, so the button has something to run when
    // it appears.
    updater.set(Updater::Status::ready("2.4.0"));
    UpdateStatusView *status = pane->updateStatus();
    ASSERT_TRUE(status->button());
    EXPECT_EQ(status->button()->text(), "Install now");

    // Created before the click, so the entry written by it is captured.
    CapturedLog captured;
    status->button()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(pendingWhileRunning);
    EXPECT_FALSE(updater.pendingInstall());
    captured.flushed();
    const auto entries = captured.withEvent("updater.install_now");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Log::Level::notice);
    EXPECT_EQ(entries[0].cat, Log::Category::app);

    // Without a kept install and without a controller the button does nothing.
    status->button()->click();
    EXPECT_EQ(runs, 1);
    captured.flushed();
    EXPECT_EQ(captured.withEvent("updater.install_now").size(), 1u);
}

TEST_F(AboutPaneTest, StatusViewFollowsTheUpdater)
{
    auto pane = make();
    UpdateStatusView *status = pane->updateStatus();
    EXPECT_TRUE(status->isHidden()); // idle: only the version
    updater.set(Updater::Status::of(Updater::Status::Kind::failed));
    EXPECT_FALSE(status->isHidden());
    ASSERT_TRUE(status->button());
    EXPECT_EQ(status->button()->text(), "Couldn't check · Retry");
    updater.set(Updater::Status::of(Updater::Status::Kind::upToDate));
    // The failed state offered a retry; being up to date needs no action, so the button goes away
    // and the text stays.
    EXPECT_EQ(status->button(), nullptr);
    EXPECT_EQ(status->row().text, "Latest");
}

} // namespace
