#pragma once

#include "Support/AppLanguage.h"

#include <QWidget>

#include <functional>
#include <memory>

class AppModel;
class LoginItemDefaulting;
class QCheckBox;
class QComboBox;
class QPushButton;
class SettingsRow;
class ThemedLabel;
class UserDefaults;

// The settings window's General tab: starting at login, the interface
// language, the tray item's title, which calendars count, and quitting.
// The three settings switches read and write the settings at once (and follow
// changes made elsewhere); the login switch talks to the login item and shows
// the desktop's refusal under it; the language takes effect at the next start.
class GeneralPane : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        UserDefaults *defaults = nullptr;
        std::shared_ptr<LoginItemDefaulting> loginItem;
        // The app runs as an installed application (the login switch works only then).
        bool runsAsApplication = false;
        std::function<AppLanguage::Value()> language;
        std::function<AppLanguage::Value()> languageAtLaunch;
        std::function<void(AppLanguage::Value)> setLanguage;
        std::function<void()> relaunch;
        std::function<void()> quit;
    };
    // The app's own: the shared settings, the login item and location the model uses, AppLanguage, quitting the app.
    static Dependencies standard(AppModel &model);

    explicit GeneralPane(Dependencies dependencies, QWidget *parent = nullptr);

    QCheckBox *loginSwitch() const { return m_login; }
    ThemedLabel *loginError() const { return m_loginError; }
    QComboBox *languagePicker() const { return m_language; }
    SettingsRow *restartRow() const { return m_restartRow; }
    QCheckBox *showNextMeetingSwitch() const { return m_showNext; }
    QCheckBox *allCalendarsSwitch() const { return m_allCalendars; }
    QCheckBox *skipDeclinedSwitch() const { return m_skipDeclined; }
    QPushButton *quitButton() const { return m_quit; }

private:
    void loginToggled(bool enabled);
    void languageChosen(int index);

    Dependencies m_deps;
    QCheckBox *m_login = nullptr;
    ThemedLabel *m_loginError = nullptr;
    QComboBox *m_language = nullptr;
    SettingsRow *m_restartRow = nullptr;
    QCheckBox *m_showNext = nullptr;
    QCheckBox *m_allCalendars = nullptr;
    QCheckBox *m_skipDeclined = nullptr;
    QPushButton *m_quit = nullptr;
};
