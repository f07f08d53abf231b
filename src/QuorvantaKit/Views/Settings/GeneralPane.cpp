/*
 * Builds the General settings tab: launch at login, interface language, the panel title, calendar
 * filters and quitting. The panel and calendar switches are bound directly to their settings keys
 * and need no handler here. The login switch and the language picker go through loginToggled() and
 * languageChosen() instead, because the first can fail and must then be set back, and the second
 * takes effect only after a restart. What the pane does to the app itself passes through
 * Dependencies, which standard() fills from the running app.
 */
#include "Views/Settings/GeneralPane.h"

#include "App/AppActions.h"
#include "App/AppModel.h"
#include "App/LoginItemDefaulting.h"
#include "Presentation/GeneralPaneContent.h"
#include "Presentation/Tone.h"
#include "Support/AppSettings.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"
#include "Views/Settings/SettingsSwitch.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsSection.h"
#include "Views/Settings/ThemedLabel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

} // namespace

GeneralPane::Dependencies GeneralPane::standard(AppModel &model)
{
    Dependencies deps;
    deps.defaults = &UserDefaults::shared();
    deps.loginItem = model.loginItem();
    // The location may be null, which counts as not running as an application; the login switch is
    // then shown but disabled.
    deps.runsAsApplication = model.appLocation() && model.appLocation()->isApplication();
    deps.language = [] { return AppLanguage::current(); };
    deps.languageAtLaunch = [] { return AppLanguage::atLaunch(); };
    deps.setLanguage = [](AppLanguage::Value value) { AppLanguage::set(value); };
    deps.relaunch = [] { AppLanguage::relaunch(); };
    deps.quit = [] {
        // The app's own quit action is looked up when the button is pressed, not when the pane is
        // built, so one installed later is still used. Without it, Qt's plain quit ends the event
        // loop.
        if (AppActions::quit)
            AppActions::quit();
        else
            QApplication::quit();
    };
    return deps;
}

GeneralPane::GeneralPane(Dependencies dependencies, QWidget *parent)
    : QWidget(parent), m_deps(std::move(dependencies))
{
    if (!m_deps.defaults)
        m_deps.defaults = &UserDefaults::shared();
    // The constructor and loginToggled() use the login item without a null check, so an inactive
    // one stands in when none was given.
    if (!m_deps.loginItem)
        m_deps.loginItem = LoginItemDefaulting::inactive();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    // Startup.
    auto *startup = new SettingsSection(tr("Startup"));
    auto *loginBox = new QWidget;
    auto *loginColumn = new QVBoxLayout(loginBox);
    loginColumn->setContentsMargins(0, 0, 0, 0);
    loginColumn->setSpacing(4);
    m_login = SettingsSwitch::plain(tr("Launch Quorvanta at login"));
    m_login->setObjectName(QStringLiteral("launchAtLogin"));
    // Set before the signal is connected; otherwise opening the pane with the login item on would
    // call loginToggled() and register it again.
    m_login->setChecked(m_deps.loginItem->isEnabled());
    m_login->setEnabled(m_deps.runsAsApplication);
    connect(m_login, &QCheckBox::toggled, this, &GeneralPane::loginToggled);
    m_loginError = new ThemedLabel(QString(), Theme::Color::red, 11);
    m_loginError->setFixedColor([] { return Tone::error(); });
    m_loginError->setWordWrap(true);
    m_loginError->hide();
    loginColumn->addWidget(m_login);
    loginColumn->addWidget(m_loginError);
    startup->addRow(loginBox);
    column->addWidget(startup);

    // Language.
    auto *language = new SettingsSection(tr("Language"));
    auto *languageRow = new SettingsRow(tr("Language"));
    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("language"));
    const auto options = GeneralPaneContent::languageOptions();
    const AppLanguage::Value current = m_deps.language ? m_deps.language() : AppLanguage::system;
    // Adding the first item already moves the current index from -1 to 0, and selecting the stored
    // language may move it again. The picker is therefore connected only after this loop, so that
    // filling it does not call languageChosen() and store a language nobody picked.
    for (const auto &option : options) {
        m_language->addItem(option.title, int(option.value));
        if (option.value == current)
            m_language->setCurrentIndex(m_language->count() - 1);
    }
    languageRow->addContent(m_language);
    language->addRow(languageRow);
    m_restartRow = new SettingsRow(tr("Restart Quorvanta to apply"));
    auto *restart = new QPushButton(tr("Restart Now"));
    restart->setObjectName(QStringLiteral("restartNow"));
    restart->setAutoDefault(false);
    connect(restart, &QPushButton::clicked, this, [this] {
        if (m_deps.relaunch)
            m_deps.relaunch();
    });
    m_restartRow->addContent(restart);
    language->addRow(m_restartRow);
    // With no launch language to ask for, the current one is compared with itself.
    const AppLanguage::Value atLaunch = m_deps.languageAtLaunch ? m_deps.languageAtLaunch() : current;
    // The row's parent is the holder it gets from addRow(), so this has to come after the row was
    // added. Hiding the holder takes the row's whole place on the card away.
    m_restartRow->parentWidget()->setVisible(GeneralPaneContent::needsRestart(current, atLaunch));
    connect(m_language, &QComboBox::currentIndexChanged, this, &GeneralPane::languageChosen);
    column->addWidget(language);

    // The panel's tray icon and title.
    auto *menuBar = new SettingsSection(tr("Panel"));
    m_showNext = SettingsSwitch::bound(tr("Show the next meeting's time and title"),
                                      AppSettings::Key::menubarShowNextMeeting, m_deps.defaults);
    menuBar->addRow(m_showNext);
    menuBar->setFooter(tr("When nothing is left on today's calendar, the panel shows a smiling calendar."));
    column->addWidget(menuBar);

    // Calendar.
    auto *calendar = new SettingsSection(tr("Calendar"));
    // The model follows these two settings itself: it fetches again, or
    // applies the declined filter anew, when either is written.
    m_allCalendars = SettingsSwitch::bound(tr("Include all calendars shown in Google Calendar"),
                                           AppSettings::Key::calendarAllCalendars, m_deps.defaults);
    m_skipDeclined = SettingsSwitch::bound(tr("Hide meetings I've declined"), AppSettings::Key::calendarSkipDeclined,
                                           m_deps.defaults);
    calendar->addRow(m_allCalendars);
    calendar->addRow(m_skipDeclined);
    column->addWidget(calendar);

    // Quit.
    auto *quit = new SettingsSection;
    auto *quitRow = new SettingsRow(QStringLiteral("Quorvanta"));
    m_quit = new QPushButton(tr("Quit Quorvanta"));
    m_quit->setObjectName(QStringLiteral("quit"));
    m_quit->setAutoDefault(false);
    connect(m_quit, &QPushButton::clicked, this, [this] {
        if (m_deps.quit)
            m_deps.quit();
    });
    quitRow->addContent(m_quit);
    quit->addRow(quitRow);
    quit->setFooter(GeneralPaneContent::quitFooter());
    column->addWidget(quit);
    column->addStretch(1);
}

// Tries the change at once. Success clears any earlier error and returns; a failure is logged,
// shown under the switch, and followed by setting the switch back to the login item's real state.
// That reset must block signals, or toggled would call this slot again with the opposite value.
void GeneralPane::loginToggled(bool enabled)
{
    try {
        m_deps.loginItem->setEnabled(enabled);
        m_loginError->clear();
        m_loginError->hide();
        return;
    } catch (const std::exception &error) {
        // A failure for lack of network is logged as a warning and marked in the fields; any other
        // is logged as an error. The user sees the message in both cases.
        const bool offline = Log::isNoNetwork(error);
        Log::Fields fields{{QStringLiteral("enabled"), enabled}};
        const QVariantMap described = Log::describe(error);
        for (auto it = described.begin(); it != described.end(); ++it)
            fields.insert(it.key(), it.value());
        if (offline)
            fields.insert(QStringLiteral("offline"), true);
        // The app's own Error type supplies its description; other exceptions have only what(),
        // read here as UTF-8.
        const auto *known = dynamic_cast<const Error *>(&error);
        const QString text = known ? known->description() : QString::fromUtf8(error.what());
        Log::shared().write(offline ? Log::Level::warning : Log::Level::error, Log::Category::app,
                            QStringLiteral("login_item.failed"), text, fields);
        m_loginError->setText(text);
        m_loginError->show();
    }
    // The switch shows what the desktop now reports; the reset itself changes nothing.
    const QSignalBlocker quiet(m_login);
    m_login->setChecked(m_deps.loginItem->isEnabled());
}

// Stores the choice first, then shows or hides the restart row by comparing it with the language
// the app started in, not with the previous choice. Going through several languages therefore
// leaves the row right for the last one. With no launch language available, the choice is compared
// with itself.
void GeneralPane::languageChosen(int index)
{
    const auto value = AppLanguage::Value(m_language->itemData(index).toInt());
    if (m_deps.setLanguage)
        m_deps.setLanguage(value);
    const AppLanguage::Value atLaunch = m_deps.languageAtLaunch ? m_deps.languageAtLaunch() : value;
    m_restartRow->parentWidget()->setVisible(GeneralPaneContent::needsRestart(value, atLaunch));
}
