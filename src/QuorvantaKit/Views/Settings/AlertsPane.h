#pragma once

#include "Presentation/AlertsPaneContent.h"

#include <QWidget>

#include <functional>

class AppModel;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QTimeEdit;
class SettingsRow;
class StatusBadge;
class UserDefaults;

// The settings window's Alerts tab: the alarm before each meeting, the
// morning briefing and quiet times. Every control reads and writes its
// setting at once and follows changes made elsewhere; the pane keeps only
// the do-not-disturb access it last read, re-read when it comes on screen,
// when the app becomes active again and after a request.
class AlertsPane : public QWidget {
    Q_OBJECT
public:
    using Access = AlertsPaneContent::Access;

    struct Dependencies {
        UserDefaults *defaults = nullptr;
        // The alarm sounds offered (AlertsPaneContent::systemSounds()).
        QStringList sounds;
        // Plays a sound once; nothing happens for an unknown name.
        std::function<void(const QString &name)> preview;
        // Gets the sound player ready as the pane comes on screen, so that a
        // preview or the test alert plays at once.
        std::function<void()> warmSound;
        // Raises the test alert at once.
        std::function<void()> testAlert;
        // Makes today's briefing (without a notification) and opens the popup.
        std::function<void()> showBriefing;
        std::function<Access()> accessStatus;
        // Asks for access when undecided; runs the completion after an answer.
        std::function<void(std::function<void()> completion)> requestAccess;
        // Opens the desktop's notification settings.
        std::function<void()> openNotificationSettings;
    };
    // The app's own: the shared settings, the desktop's sounds, the model's
    // alerts and brief, the desktop's do-not-disturb reader.
    static Dependencies standard(AppModel &model);

    explicit AlertsPane(Dependencies dependencies, QWidget *parent = nullptr);

    QComboBox *leadPicker() const { return m_lead; }
    QComboBox *soundPicker() const { return m_sound; }
    QAbstractButton *previewButton() const { return m_preview; }
    QComboBox *repeatPicker() const { return m_repeat; }
    QCheckBox *notificationSwitch() const { return m_notification; }
    QAbstractButton *testButton() const { return m_test; }
    QCheckBox *briefSwitch() const { return m_brief; }
    QTimeEdit *briefTimeEdit() const { return m_briefTime; }
    QComboBox *nudgePicker() const { return m_nudge; }
    QCheckBox *skipEmptySwitch() const { return m_skipEmpty; }
    QAbstractButton *showBriefingButton() const { return m_showBriefing; }
    QCheckBox *silenceSwitch() const { return m_silence; }
    StatusBadge *accessBadge() const { return m_accessBadge; }
    QAbstractButton *accessButton() const { return m_accessButton; }
    // Whether the row is shown (its own visibility, whether or not the pane is on screen).
    static bool rowShown(const QWidget *row);
    SettingsRow *briefTimeRow() const { return m_briefRows.value(0); }
    SettingsRow *accessRow() const { return m_accessRow; }

    // Reads the do-not-disturb access again and redraws its row.
    void refreshAccess();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *numberPicker(const QString &key, const QList<int> &fixed, QString (*label)(int));
    void fillNumbers(QComboBox *picker, const QString &key, const QList<int> &fixed, QString (*label)(int));
    void showSound();
    void showBriefTime();
    void showNudge();
    void showSections();
    void accessAction();

    Dependencies m_deps;
    Access m_access = Access::notDetermined;
    QComboBox *m_lead = nullptr;
    QComboBox *m_sound = nullptr;
    QAbstractButton *m_preview = nullptr;
    QComboBox *m_repeat = nullptr;
    QCheckBox *m_notification = nullptr;
    QAbstractButton *m_test = nullptr;
    QCheckBox *m_brief = nullptr;
    QTimeEdit *m_briefTime = nullptr;
    QComboBox *m_nudge = nullptr;
    QCheckBox *m_skipEmpty = nullptr;
    QAbstractButton *m_showBriefing = nullptr;
    QList<SettingsRow *> m_briefRows;
    QWidget *m_skipEmptyHolder = nullptr;
    QCheckBox *m_silence = nullptr;
    SettingsRow *m_accessRow = nullptr;
    StatusBadge *m_accessBadge = nullptr;
    QAbstractButton *m_accessButton = nullptr;
};
