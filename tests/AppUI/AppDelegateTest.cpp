/*
 * Drives an AppDelegate through launch, global hooks, restart blocking, quitting and destruction,
 * with its dependencies replaced by lambdas and fakes. The launch() helper builds those
 * dependencies, and several of them append a word to one shared list, so a test can compare the
 * order of steps across the model, the controller and the updater. Other effects, such as quitting
 * or showing settings, are only counted or stored, which lets a test go on after the app would
 * have ended. A test calls launch() first, since the delegate, the updater and the model pointer
 * are null until then.
 */
#include "AppUI/AppDelegate.h"

#include "AppUI/StatusItemFixture.h"

#include "testkit/FakeIdleTimeSource.h"
#include "testkit/SmallFileSystem.h"

using namespace AppTest;

namespace {

// Records the order of the launch steps and what the updater was given.
struct Steps {
    QStringList order;
};

class RecordingUpdater final : public UpdaterControl {
public:
    // The model is held as a reference to the fixture's pointer because the updater is built while
    // that pointer is still null. Reading it later sees the model made in between.
    explicit RecordingUpdater(Steps &steps, AppModel *&model) : m_steps(steps), m_model(model) {}
    void setRestartBlocker(Blocker value) override
    {
        m_steps.order << "blocker";
        blocker = std::move(value);
        // Sampled at the moment of the call, so a model started afterwards does not turn it true.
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
    void TearDown() override
    {
        // The delegate's dependencies capture this fixture, so it goes before the base class takes
        // its own state down.
        delegate.reset();
        StatusItemTest::TearDown();
    }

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
            // Looks at the global hook while the controller is being made, so a hook left bound by
            // an earlier delegate would show up here too.
            hooksBoundBeforeController = static_cast<bool>(AppActions::openPopover);
            return std::make_unique<StatusItemController>(m, controllerDeps());
        };
        updater = std::make_shared<RecordingUpdater>(steps, made);
        d.updater = updater;
        d.idle = idle;
        d.showSettings = [this](std::optional<AppActions::SettingsPane> pane) {
            settingsShown.push_back(pane);
        };
        d.markCleanExit = [this](const QString &reason) {
            cleanExits << reason;
            steps.order << "exit";
        };
        d.endEditing = [this] {
            steps.order << "editors";
            // Uses the model without a null check, so a test sets typedAtTheEnd only after
            // launch().
            if (typedAtTheEnd)
                made->saveNote(noted, QStringLiteral("Base."), *typedAtTheEnd);
        };
        d.confirmQuitLosingNotes = [this] {
            ++questions;
            return answer;
        };
        // Counts instead of ending the process, so one test can quit several times.
        d.quitApplication = [this] { ++quits; };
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
    // Starts as true so that the launch test fails if the controller factory never runs.
    bool hooksBoundBeforeController = true;
    std::shared_ptr<RecordingUpdater> updater;
    std::shared_ptr<QuorvantaTest::FakeIdleTimeSource> idle = std::make_shared<QuorvantaTest::FakeIdleTimeSource>();
    std::vector<std::optional<AppActions::SettingsPane>> settingsShown;
    QStringList cleanExits;
    // What an open editor hands over when editing ends.
    std::optional<QString> typedAtTheEnd;
    // Its id ties the edit saved by endEditing to the later lookup in noteEdits().
    Meeting noted = [] {
        Meeting m;
        m.id = QStringLiteral("primary|sync");
        m.title = QStringLiteral("Sync");
        return m;
    }();
    int questions = 0;
    bool answer = false;
    int quits = 0;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(Delegate, LaunchesInItsOrder)
{
    launch();
    // The blocker comes before the updater's start, so the updater already holds it when it
    // starts.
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

    AppActions::call(AppActions::openPopover);
    AppActions::call(AppActions::openSettings);
    EXPECT_FALSE(delegate->statusController()->isPopoverShown());
    AppActions::openPopover();
    AppActions::openSettingsPane(AppActions::SettingsPane::alerts);
    EXPECT_FALSE(delegate->statusController()->isPopoverShown());
    // The plain settings hook arrives as nullopt, the pane hook with its pane.
    EXPECT_EQ(settingsShown, (std::vector<std::optional<AppActions::SettingsPane>>{std::nullopt, AppActions::SettingsPane::alerts}));

    // The tray menu's commands.
    emit delegate->statusController()->settingsRequested();
    // Two entries from the hooks above plus one from the tray menu.
    EXPECT_EQ(settingsShown.size(), 3u);
    emit delegate->statusController()->checkForUpdatesRequested();
    EXPECT_EQ(updater->checks, 1);
}

TEST_F(Delegate, TheRestartBlockerReadsThePopupAndTheIdleTime)
{
    launch();
    ASSERT_TRUE(updater->blocker);
    idle->idle = 600;
    EXPECT_EQ(updater->blocker(), std::nullopt);
    idle->idle = 30;
    EXPECT_EQ(updater->blocker(), UpdateTiming::Blocker::notIdle);
    // The idle time is still 30, so both reasons hold now, and the open popup is the one reported.
    AppActions::call(AppActions::openPopover);
    EXPECT_EQ(updater->blocker(), UpdateTiming::Blocker::popoverOpen);
    EXPECT_GT(idle->reads, 0);
}

// Every end takes one path, once: the open editor hands over its words, they
// are on disk, and only then is the exit recorded as clean.
TEST_F(Delegate, QuitSavesTheEditorThenRecordsACleanExitOnce)
{
    launch();
    typedAtTheEnd = QStringLiteral("Base. Typed a moment ago.");
    // Drops the six launch steps, leaving only what termination adds.
    steps.order.clear();
    delegate->applicationWillTerminate();
    // A repeated call must add nothing; otherwise the list would read editors, exit, editors,
    // exit.
    delegate->applicationWillTerminate();
    EXPECT_EQ(cleanExits, QStringList{"quit"});
    EXPECT_EQ(steps.order, (QStringList{"editors", "exit"}));
    QFile file(dir.filePath("notes.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the editor's words were not written before the exit";
    EXPECT_TRUE(file.readAll().contains("Typed a moment ago."));
}

// The user's Quit (the tray menu, Ctrl+Q, the settings' button) ends the app
// at once while every edit can be kept; when not even the side file can take
// them, it asks first, and the app stays unless the user chooses to quit.
TEST_F(Delegate, AQuitThatWouldLoseNoteEditsAsksFirst)
{
    QV_ON_SMALL_FILE_SYSTEM(4 * 1024 * 1024);
    launch();
    typedAtTheEnd = QStringLiteral("Base. Bring the slides.");
    emit delegate->statusController()->quitRequested();
    ASSERT_TRUE(QuorvantaTest::spinUntil([this] { return quits == 1; }));
    EXPECT_EQ(questions, 0);

    // With the space used up, the next edit cannot be written, which is what brings up the
    // question.
    const QString filler = QuorvantaTest::SmallFileSystem::fill(dir.path());
    typedAtTheEnd = QStringLiteral("Base. Bring the new slides.");
    answer = false;
    AppActions::call(AppActions::quit);
    EXPECT_EQ(questions, 1);
    // Still 1 from the first quit, which had room to save and asked nothing.
    EXPECT_EQ(quits, 1) << "the app ended although the user chose to stay";
    EXPECT_EQ(made->noteEdits().value(noted.id).text, "Base. Bring the new slides.") << "the edit is kept in memory";

    // The same unsaved edit raises the question again, and this time the quit count goes from 1 to
    // 2.
    answer = true;
    AppActions::call(AppActions::quit);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(quits, 2);
    QFile::remove(filler);
}

TEST_F(Delegate, TheHooksDoNothingOnceTheDelegateIsGone)
{
    launch();
    delegate.reset();
    // The hooks are global and outlive the delegate, so calling them now must not reach the
    // destroyed object.
    AppActions::call(AppActions::openPopover);
    AppActions::call(AppActions::openSettings);
    EXPECT_TRUE(settingsShown.empty());
}

} // namespace
