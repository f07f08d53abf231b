// The General tab: the login switch, the language, and the bound switches.
#include "testkit/CapturingReporter.h"
#include "testkit/FakeAppNeighbours.h"
#include "testkit/TempDir.h"

#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"
#include "Views/Settings/GeneralPane.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/ThemedLabel.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

class GeneralPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("settings.conf"));
        AppSettings::registerDefaults(*defaults);
    }

    std::unique_ptr<GeneralPane> make(bool application = true)
    {
        GeneralPane::Dependencies deps;
        deps.defaults = defaults.get();
        deps.loginItem = login;
        deps.runsAsApplication = application;
        deps.language = [this] { return stored; };
        deps.languageAtLaunch = [] { return AppLanguage::system; };
        deps.setLanguage = [this](AppLanguage::Value value) { stored = value; };
        deps.relaunch = [this] { ++relaunches; };
        deps.quit = [this] { ++quits; };
        return std::make_unique<GeneralPane>(deps);
    }

    TempDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    AppLanguage::Value stored = AppLanguage::system;
    int relaunches = 0;
    int quits = 0;
};

TEST_F(GeneralPaneTest, TheLoginSwitchShowsAndChangesTheLoginItem)
{
    login->enabled = true;
    auto pane = make();
    EXPECT_TRUE(pane->loginSwitch()->isChecked());
    EXPECT_TRUE(pane->loginSwitch()->isEnabled());
    // Showing the state changes nothing.
    EXPECT_TRUE(login->changes.empty());

    pane->loginSwitch()->click();
    EXPECT_EQ(login->changes, std::vector<bool>{false});
    EXPECT_FALSE(login->enabled);
    EXPECT_TRUE(pane->loginError()->isHidden());
}

TEST_F(GeneralPaneTest, ARefusalShowsItsTextLogsAndPutsTheSwitchBack)
{
    CapturedLog log;
    login->refuse = QStringLiteral("The autostart folder is not writable.");
    auto pane = make();
    pane->loginSwitch()->click();

    EXPECT_FALSE(pane->loginSwitch()->isChecked());
    EXPECT_FALSE(pane->loginError()->isHidden());
    EXPECT_EQ(pane->loginError()->text(), "The autostart folder is not writable.");
    // The reset to the item's state asks for no second change.
    EXPECT_EQ(login->changes, std::vector<bool>{true});
    Log::shared().flush();
    const auto failed = log.withEvent("login_item.failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, Log::Level::error);
    ASSERT_TRUE(failed[0].fields);
    EXPECT_EQ(failed[0].fields->value("enabled"), "true");
    EXPECT_EQ(failed[0].fields->value("error.type"), "QuorvantaTest.LoginItemRefusal");

    // The next change that works clears the text.
    login->refuse.reset();
    pane->loginSwitch()->click();
    EXPECT_TRUE(login->enabled);
    EXPECT_TRUE(pane->loginError()->isHidden());
}

TEST_F(GeneralPaneTest, OutsideAnInstalledApplicationTheLoginSwitchIsGreyedOut)
{
    login->enabled = true;
    auto pane = make(false);
    EXPECT_FALSE(pane->loginSwitch()->isEnabled());
    EXPECT_TRUE(pane->loginSwitch()->isChecked());
}

TEST_F(GeneralPaneTest, TheRestartRowShowsWhileTheLanguageDiffersFromTheRunningOne)
{
    auto pane = make();
    QComboBox *picker = pane->languagePicker();
    EXPECT_EQ(picker->itemText(0), "System");
    EXPECT_EQ(picker->itemText(1), "English");
    EXPECT_EQ(picker->itemText(2), "한국어");
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_TRUE(pane->restartRow()->isHidden() || pane->restartRow()->parentWidget()->isHidden());

    picker->setCurrentIndex(1);
    EXPECT_EQ(stored, AppLanguage::english);
    EXPECT_FALSE(pane->restartRow()->parentWidget()->isHidden());
    pane->restartRow()->findChild<QPushButton *>("restartNow")->click();
    EXPECT_EQ(relaunches, 1);

    picker->setCurrentIndex(0);
    EXPECT_EQ(stored, AppLanguage::system);
    EXPECT_TRUE(pane->restartRow()->parentWidget()->isHidden());
}

TEST_F(GeneralPaneTest, SwitchesWriteTheirSettingsAndFollowChangesMadeElsewhere)
{
    auto pane = make();
    const std::pair<QCheckBox *, QString> switches[] = {
        {pane->showNextMeetingSwitch(), AppSettings::Key::menubarShowNextMeeting},
        {pane->allCalendarsSwitch(), AppSettings::Key::calendarAllCalendars},
        {pane->skipDeclinedSwitch(), AppSettings::Key::calendarSkipDeclined},
    };
    for (const auto &[box, key] : switches) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(box->isChecked());
        box->click();
        EXPECT_FALSE(defaults->boolean(key));
        defaults->set(key, true);
        EXPECT_TRUE(box->isChecked());
    }
    pane->quitButton()->click();
    EXPECT_EQ(quits, 1);
}

} // namespace

// What a screen reader says for each control: a button that says what it does
// is named by its own words ("Quit Quorvanta", not its row's "Quorvanta"); a
// control without words of its own is named by its row (a picker's spoken
// name on Linux is its current choice; the row's label is its accessible name).
TEST_F(GeneralPaneTest, ButtonsAreNamedByTheirWordsAndOtherControlsByTheirRow)
{
    auto pane = make();
    const auto spoken = [](QWidget *control) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(spoken(pane->quitButton()), "Quit Quorvanta");
    EXPECT_EQ(spoken(pane->findChild<QPushButton *>(QStringLiteral("restartNow"))), "Restart Now");
    EXPECT_EQ(pane->languagePicker()->accessibleName(), "Language");
    for (QAbstractButton *button : pane->findChildren<QAbstractButton *>()) {
        if (!button->text().isEmpty())
            EXPECT_EQ(spoken(button), button->text()) << button->objectName().toStdString();
        else
            EXPECT_FALSE(spoken(button).isEmpty()) << button->metaObject()->className();
    }
}
