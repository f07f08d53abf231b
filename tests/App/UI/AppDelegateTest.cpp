#include "App/UI/AppDelegate.h"

#include "App/UI/StatusItemFixture.h"

#include "testkit/FakeIdleTimeSource.h"

using namespace AppTest;

namespace {

// Records the order of the launch steps and what the updater was given.
struct Steps {
    QStringList order;
};

// Holds a reference to the fixture's model pointer, not a copy: the updater is built before the
// model exists, and the pointer is filled during launch. A copy would stay null, and
// modelStartedFirst could never become true.
class RecordingUpdater final : public UpdaterControl {
public:
    explicit RecordingUpdater(Steps &steps, AppModel *&model) : m_steps(steps), m_model(model) {}
    void setRestartBlocker(Blocker value) override
    {
        m_steps.order << "blocker";
        blocker = std::move(value);
        // Taken at the moment the blocker is set, which comes before start(), so a true value
        // shows that the model was running before the updater.
        modelStartedFirst = m_model && m_model->isStarted();
    }
    void start() override { m_steps.order << "updater"; }
    bool checkForUpdates() override
    {
        ++checks;
        return true;
    }
    Blocker blocker;
    bool modelStartedFirst = false;
    int checks = 0;

private:
    Steps &m_steps;
    AppModel *&m_model;
};

class Delegate : public StatusItemTest {
protected:
    // The delegate goes first, because its controller works on the model and the other objects
    // that the base fixture owns.
    void TearDown() override
    {
        delegate.reset();
        StatusItemTest::TearDown();
    }

    // Builds the dependencies, launches and waits up to five seconds for the model to start, as
    // that happens after applicationDidFinishLaunching() has returned. The callbacks hold this
    // fixture, so it must outlive the delegate.
    AppDelegate &launch()
    {
        AppDelegate::Dependencies d;
        d.installCrashReporting = [this] { steps.order << "crash"; };
        d.fixLanguage = [this] { steps.order << "language"; };
        d.model = [this]() -> AppModel & {
            steps.order << "model";
            made = &make();
            return *made;
        };
        d.makeStatusController = [this](AppModel &m) {
            steps.order << "controller";
            // Reads whether the popup hook is already set while the controller is being made. The
            // field starts as true, so the launch test also fails if this callback never runs.
            hooksBoundBeforeController = static_cast<bool>(AppActions::openPopover);
            return std::make_unique<StatusItemController>(m, controllerDeps());
        };
        updater = std::make_shared<RecordingUpdater>(steps, made);
        d.updater = updater;
        d.idle = idle;
        d.showSettings = [this](std::optional<AppActions::SettingsPane> pane) {
            settingsShown.push_back(pane);
        };
        d.markCleanExit = [this](const QString &reason) { cleanExits << reason; };
        d.clock = clock;
        d.timeZone = [this] { return zone; };
        delegate = std::make_unique<AppDelegate>(std::move(d));
        delegate->applicationDidFinishLaunching();
        // The model and the updater start once the item is in the tray.
        EXPECT_TRUE(QuorvantaTest::spinUntil([this] { return made && made->isStarted(); }, std::chrono::seconds(5)));
        return *delegate;
    }

    Steps steps;
    AppModel *made = nullptr;
    bool hooksBoundBeforeController = true;
    std::shared_ptr<RecordingUpdater> updater;
    std::shared_ptr<QuorvantaTest::FakeIdleTimeSource> idle = std::make_shared<QuorvantaTest::FakeIdleTimeSource>();
    std::vector<std::optional<AppActions::SettingsPane>> settingsShown;
    QStringList cleanExits;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(Delegate, LaunchesInItsOrder)
{
    launch();
    EXPECT_EQ(steps.order, (QStringList{"crash", "language", "model", "controller", "blocker", "updater"}));
    EXPECT_FALSE(hooksBoundBeforeController);
    EXPECT_TRUE(updater->modelStartedFirst);
    EXPECT_TRUE(model->isStarted());
}

TEST_F(Delegate, TheGlobalHooksReachThePopupAndTheSettings)
{
    launch();
    AppActions::call(AppActions::openPopover);
    EXPECT_TRUE(delegate->statusController()->isPopoverShown());
    AppActions::call(AppActions::closePopover);
    EXPECT_FALSE(delegate->statusController()->isPopoverShown());

    // Opening the settings must close the popup, so it is opened again before each of the two ways
    // in. The plain hook passes no pane, the other one passes the pane asked for.
    AppActions::call(AppActions::openPopover);
    AppActions::call(AppActions::openSettings);
    EXPECT_FALSE(delegate->statusController()->isPopoverShown());
    AppActions::openPopover();
    AppActions::openSettingsPane(AppActions::SettingsPane::alerts);
    EXPECT_FALSE(delegate->statusController()->isPopoverShown());
    EXPECT_EQ(settingsShown, (std::vector<std::optional<AppActions::SettingsPane>>{std::nullopt, AppActions::SettingsPane::alerts}));

    // The tray menu's commands.
    emit delegate->statusController()->settingsRequested();
    EXPECT_EQ(settingsShown.size(), 3u);
    emit delegate->statusController()->checkForUpdatesRequested();
    EXPECT_EQ(updater->checks, 1);
}

TEST_F(Delegate, TheRestartBlockerReadsThePopupAndTheIdleTime)
{
    launch();
    ASSERT_TRUE(updater->blocker);
    // With the popup closed, 600 gives no blocker and 30 gives notIdle. The idle value is still 30
    // when the popup opens, so the change to popoverOpen shows that the popup is reported ahead of
    // the idle time.
    idle->idle = 600;
    EXPECT_EQ(updater->blocker(), std::nullopt);
    idle->idle = 30;
    EXPECT_EQ(updater->blocker(), UpdateTiming::Blocker::notIdle);
    AppActions::call(AppActions::openPopover);
    EXPECT_EQ(updater->blocker(), UpdateTiming::Blocker::popoverOpen);
    EXPECT_GT(idle->reads, 0);
}

TEST_F(Delegate, QuitRecordsACleanExitOnce)
{
    launch();
    delegate->applicationWillTerminate();
    // The second call stands for a repeated quit notice and must not add another record.
    delegate->applicationWillTerminate();
    EXPECT_EQ(cleanExits, QStringList{"quit"});
}

TEST_F(Delegate, TheHooksDoNothingOnceTheDelegateIsGone)
{
    launch();
    // The hooks are global and outlive the delegate, so calling them now must not reach the
    // destroyed object or show the settings.
    delegate.reset();
    AppActions::call(AppActions::openPopover);
    AppActions::call(AppActions::openSettings);
    EXPECT_TRUE(settingsShown.empty());
}

} // namespace
