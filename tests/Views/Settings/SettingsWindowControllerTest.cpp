// The settings window: tabs, sizes, reopening, the feedback screen and coming forward.
#include "Views/ActiveWindow.h"

#include "Diagnostics/Feedback.h"
#include "Distribution/Updater.h"
#include "Views/Settings/AboutPane.h"
#include "Views/Settings/SettingsWindowController.h"

#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Pane = SettingsPanes::Pane;

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override { Feedback::resetForTesting(); }
    void TearDown() override { Feedback::resetForTesting(); }

    // Every tab with an empty view, counting how often each view is made.
    QMap<Pane, SettingsWindowController::PaneFactory> panes()
    {
        QMap<Pane, SettingsWindowController::PaneFactory> all;
        for (const Pane pane : SettingsPanes::allCases())
            all.insert(pane, [this, pane]() -> QWidget * {
                ++made[pane];
                auto *view = new QWidget;
                view->setObjectName(SettingsPanes::rawValue(pane));
                return view;
            });
        return all;
    }

    QMap<Pane, int> made;
};

TEST_F(SettingsWindow, FirstShowBuildsEveryTabInOrderAndOpensOnGeneral)
{
    SettingsWindowController controller(panes());
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(controller.window()->isWindow());
    EXPECT_EQ(controller.window()->windowType(), Qt::Window);
    // Titled, closable and minimisable; its size is the tab's, never the user's.
    const Qt::WindowFlags flags = controller.window()->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(controller.window()->minimumSize(), controller.window()->maximumSize());
    EXPECT_EQ(controller.currentPane(), Pane::general);
    QStringList titles;
    for (int i = 0; i < controller.tabBar()->count(); ++i) {
        titles << controller.tabBar()->tabText(i);
        EXPECT_FALSE(controller.tabBar()->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(titles, (QStringList{"General", "Accounts", "Alerts", "AI", "About"}));
    EXPECT_EQ(controller.window()->windowTitle(), "General — Quorvanta");
    EXPECT_EQ(Feedback::screen(), "settings.general");
    for (const Pane pane : SettingsPanes::allCases())
        EXPECT_EQ(made.value(pane), 1);
}

TEST_F(SettingsWindow, SwitchingResizesToThePaneAndRecordsTheScreen)
{
    SettingsWindowController controller(panes());
    controller.show();
    QWidget *window = controller.window();
    const int chrome = window->height() - SettingsPanes::height(Pane::general);
    EXPECT_EQ(controller.paneView(Pane::general)->size(), QSize(580, 600));

    controller.show(Pane::accounts);
    EXPECT_EQ(controller.currentPane(), Pane::accounts);
    EXPECT_EQ(controller.paneView(Pane::accounts)->size(), QSize(580, 450));
    EXPECT_TRUE(controller.paneView(Pane::accounts)->isVisible());
    EXPECT_FALSE(controller.paneView(Pane::general)->isVisible());
    EXPECT_EQ(window->height(), 450 + chrome);
    EXPECT_EQ(window->windowTitle(), "Accounts — Quorvanta");
    EXPECT_EQ(Feedback::screen(), "settings.accounts");

    // A click on a tab does the same.
    controller.tabBar()->setCurrentIndex(3);
    EXPECT_EQ(Feedback::screen(), "settings.ai");
    EXPECT_EQ(window->height(), 590 + chrome);
}

TEST_F(SettingsWindow, ClosingHidesAndTheNextShowReturnsToTheLastTab)
{
    SettingsWindowController controller(panes());
    controller.show(Pane::alerts);
    QWidget *window = controller.window();
    ASSERT_TRUE(showActive(window));
    // Ctrl+W closes (hides) the window.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());

    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller.currentPane(), Pane::alerts);
    EXPECT_EQ(made.value(Pane::alerts), 1);
}

TEST_F(SettingsWindow, OnlyPanesWithAViewGetATab)
{
    auto some = panes();
    some.remove(Pane::alerts);
    some.remove(Pane::ai);
    SettingsWindowController controller(some);
    controller.show(Pane::ai);
    EXPECT_EQ(controller.panes(), (QList<Pane>{Pane::general, Pane::accounts, Pane::about}));
    EXPECT_EQ(controller.currentPane(), Pane::general);
    controller.show(Pane::about);
    EXPECT_EQ(controller.currentPane(), Pane::about);
}

TEST_F(SettingsWindow, CameForwardFiresOnlyForTheSettingsWindow)
{
    SettingsWindowController controller(panes());
    QSignalSpy forward(&controller, &SettingsWindowController::cameForward);
    controller.show();
    ASSERT_TRUE(showActive(controller.window()));
    const auto once = forward.count();
    EXPECT_GE(once, 1);

    QWidget other;
    other.resize(100, 100);
    ASSERT_TRUE(showActive(&other));
    EXPECT_EQ(forward.count(), once);

    ASSERT_TRUE(showActive(controller.window()));
    EXPECT_EQ(forward.count(), once + 1);
}

TEST_F(SettingsWindow, PanesThatReloadHearTheWindowComeForward)
{
    int probes = 0;
    auto all = panes();
    all.insert(Pane::about, [&probes]() -> QWidget * {
        AboutPane::Dependencies deps;
        deps.probe = [&probes] { ++probes; };
        deps.reportingRunning = [] { return false; };
        return new AboutPane(deps);
    });
    SettingsWindowController controller(all);
    controller.show(Pane::about);
    const int shown = probes; // appearing asks once
    EXPECT_EQ(shown, 1);
    emit controller.cameForward();
    EXPECT_EQ(probes, shown + 1);
}

} // namespace
