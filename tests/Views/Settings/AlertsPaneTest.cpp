// The Alerts tab: pickers bound to the settings, the sound list, the brief's
// time and the desktop's do-not-disturb row.
#include "testkit/TempDir.h"

#include "App/AppModelFixture.h"

#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"
#include "Views/Settings/AlertsPane.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsWindowController.h"
#include "Views/Settings/StatusBadge.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

class AlertsPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("settings.conf"));
        AppSettings::registerDefaults(*defaults);
    }

    std::unique_ptr<AlertsPane> make()
    {
        AlertsPane::Dependencies deps;
        deps.defaults = defaults.get();
        deps.sounds = {"Glass", "bell", "complete"};
        deps.preview = [this](const QString &name) { previews.append(name); };
        deps.warmSound = [this] { ++warms; };
        deps.testAlert = [this] { ++tests; };
        deps.showBriefing = [this] { ++briefings; };
        deps.doNotDisturb = [this] {
            ++reads;
            return doNotDisturb;
        };
        return std::make_unique<AlertsPane>(deps);
    }

    static QStringList items(const QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out.append(box->itemText(i));
        return out;
    }

    TempDir dir;
    std::unique_ptr<UserDefaults> defaults;
    QStringList previews;
    int warms = 0;
    int tests = 0;
    int briefings = 0;
    int reads = 0;
    std::optional<bool> doNotDisturb = false;
};

TEST_F(AlertsPaneTest, StoredNumbersOutsideTheListsShowLastAndSelected)
{
    defaults->set(AppSettings::Key::alertLeadMinutes, 7);
    defaults->set(AppSettings::Key::alertSoundRepeats, 4);
    auto pane = make();
    EXPECT_EQ(items(pane->leadPicker()).last(), "7 minutes before");
    EXPECT_EQ(pane->leadPicker()->count(), 8);
    EXPECT_EQ(pane->leadPicker()->currentText(), "7 minutes before");
    EXPECT_EQ(pane->repeatPicker()->currentText(), "4 times");
    EXPECT_EQ(items(pane->repeatPicker()), (QStringList{"Once", "2 times", "3 times", "5 times", "8 times", "4 times"}));

    // Choosing a listed value stores it; the extra choice goes at the next fill.
    pane->leadPicker()->setCurrentIndex(0);
    emit pane->leadPicker()->activated(0);
    EXPECT_EQ(defaults->integer(AppSettings::Key::alertLeadMinutes), 0);
    EXPECT_EQ(pane->leadPicker()->count(), 7);
    EXPECT_EQ(pane->leadPicker()->currentText(), "When the meeting starts");
}

TEST_F(AlertsPaneTest, SoundOutsideTheListSelectsNothingAndIsKept)
{
    defaults->set(AppSettings::Key::alertSoundName, "Submarine");
    auto pane = make();
    EXPECT_EQ(pane->soundPicker()->currentIndex(), -1);
    // Readable names on show, the sound's own name stored.
    EXPECT_EQ(items(pane->soundPicker()), (QStringList{"Glass", "Bell", "Complete"}));
    EXPECT_EQ(defaults->string(AppSettings::Key::alertSoundName), "Submarine");
    // Coming on screen gets the sound player ready for a preview.
    EXPECT_EQ(warms, 0);
    pane->show();
    EXPECT_EQ(warms, 1);
    // The preview plays the stored name, whatever the picker shows.
    pane->previewButton()->click();
    EXPECT_EQ(previews, QStringList{"Submarine"});

    emit pane->soundPicker()->activated(1);
    EXPECT_EQ(defaults->string(AppSettings::Key::alertSoundName), "bell");
    EXPECT_EQ(previews.size(), 1); // choosing does not play
    defaults->set(AppSettings::Key::alertSoundName, "complete"); // written elsewhere
    EXPECT_EQ(pane->soundPicker()->currentText(), "Complete");
}

TEST_F(AlertsPaneTest, BriefTimeShowsAndStoresMinutesAfterMidnight)
{
    auto pane = make();
    EXPECT_EQ(pane->briefTimeEdit()->time(), QTime(7, 0));
    pane->briefTimeEdit()->setTime(QTime(6, 30));
    EXPECT_EQ(defaults->integer(AppSettings::Key::briefMinutesAfterMidnight), 390);
    defaults->set(AppSettings::Key::briefMinutesAfterMidnight, 1441);
    EXPECT_EQ(pane->briefTimeEdit()->time(), QTime(0, 1));
    // Showing a value written elsewhere does not write it back.
    EXPECT_EQ(defaults->integer(AppSettings::Key::briefMinutesAfterMidnight), 1441);
}

TEST_F(AlertsPaneTest, BriefTimeReadsLikeEveryOtherTimeOfTheInterfaceLanguage)
{
    const QLocale before;
    for (const char *name : {"en_US", "ko_KR", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        auto pane = make();
        pane->briefTimeEdit()->setTime(QTime(19, 5));
        EXPECT_EQ(pane->briefTimeEdit()->text(), QLocale().toString(QTime(19, 5), QLocale::ShortFormat)) << name;
        EXPECT_EQ(defaults->integer(AppSettings::Key::briefMinutesAfterMidnight), 19 * 60 + 5) << name;
    }
    QLocale::setDefault(before);
}

TEST_F(AlertsPaneTest, BriefingOffHidesItsRowsAndKeepsTheirValues)
{
    defaults->set(AppSettings::Key::briefMinutesAfterMidnight, 480);
    auto pane = make();
    EXPECT_TRUE(AlertsPane::rowShown(pane->briefTimeRow()));
    pane->briefSwitch()->click();
    EXPECT_FALSE(defaults->boolean(AppSettings::Key::briefEnabled));
    EXPECT_FALSE(AlertsPane::rowShown(pane->briefTimeRow()));
    EXPECT_FALSE(AlertsPane::rowShown(pane->skipEmptySwitch()));
    EXPECT_FALSE(AlertsPane::rowShown(pane->showBriefingButton()->parentWidget()));
    EXPECT_EQ(defaults->integer(AppSettings::Key::briefMinutesAfterMidnight), 480);
    pane->briefSwitch()->click();
    EXPECT_TRUE(AlertsPane::rowShown(pane->briefTimeRow()));
    EXPECT_EQ(pane->briefTimeEdit()->time(), QTime(8, 0));

    pane->nudgePicker()->setCurrentIndex(1);
    emit pane->nudgePicker()->activated(1);
    EXPECT_FALSE(defaults->boolean(AppSettings::Key::briefNotify));
    pane->showBriefingButton()->click();
    pane->testButton()->click();
    EXPECT_EQ(briefings, 1);
    EXPECT_EQ(tests, 1);
}

TEST_F(AlertsPaneTest, TheQuietRowShowsTheDesktopsDoNotDisturbSwitch)
{
    defaults->set(AppSettings::Key::alertSilenceDuringFocus, false);
    auto pane = make();
    EXPECT_FALSE(AlertsPane::rowShown(pane->doNotDisturbRow()));
    EXPECT_EQ(pane->doNotDisturbBadge()->text(), "Off");

    // Switching silence on reads the desktop's switch again.
    doNotDisturb = true;
    pane->silenceSwitch()->click();
    EXPECT_TRUE(AlertsPane::rowShown(pane->doNotDisturbRow()));
    EXPECT_EQ(pane->doNotDisturbBadge()->text(), "On");
    EXPECT_EQ(pane->doNotDisturbBadge()->kind(), StatusBadge::Kind::warning);

    pane->silenceSwitch()->click(); // off hides the row
    EXPECT_FALSE(AlertsPane::rowShown(pane->doNotDisturbRow()));

    // A desktop whose switch cannot be read says so; coming back reads again.
    doNotDisturb = std::nullopt;
    pane->refreshDoNotDisturb();
    EXPECT_EQ(pane->doNotDisturbBadge()->text(), "Unknown");
    // No button: there is nothing to allow on this desktop.
    EXPECT_TRUE(pane->doNotDisturbRow()->findChildren<QAbstractButton *>().isEmpty());
}

} // namespace

// With a desktop font of taller lines (a Korean desktop's Noto Sans CJK KR)
// the pane grows rather than squeezing its rows, and every control gets the
// room it asks for.
TEST_F(AlertsPaneTest, TallerDesktopFontGrowsThePaneInsteadOfSqueezingItsRows)
{
    const QFont saved = QApplication::font();
    QFont korean = saved;
    korean.setFamily(QStringLiteral("Noto Sans CJK KR"));
    QApplication::setFont(korean);
    {
        auto pane = make();
        SettingsWindowController::fitPane(pane.get(), SettingsPanes::Pane::alerts);
        pane->show();
        QCoreApplication::processEvents();
        for (QWidget *control : pane->findChildren<QWidget *>()) {
            if (!control->isVisible() || control->layout() || control->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
                continue;
            const QSize needed = control->minimumSizeHint().isValid() ? control->minimumSizeHint() : control->sizeHint();
            EXPECT_GE(control->height(), needed.height())
                << control->metaObject()->className() << " \"" << control->accessibleName().toStdString() << "\"";
            EXPECT_GE(control->width(), needed.width())
                << control->metaObject()->className() << " \"" << control->accessibleName().toStdString() << "\"";
        }
    }
    QApplication::setFont(saved);
}

// The pane's "Test Alert" reaches whatever coordinator the model was given,
// through the model's own interface to the alerts.
class AlertsPaneModelTest : public AppTest::AppModelTest {};

TEST_F(AlertsPaneModelTest, TestAlertGoesToTheModelsCoordinator)
{
    const AlertsPane::Dependencies deps = AlertsPane::standard(make());
    ASSERT_TRUE(deps.testAlert);
    deps.testAlert();
    EXPECT_EQ(alerts->tests, 1);
}
