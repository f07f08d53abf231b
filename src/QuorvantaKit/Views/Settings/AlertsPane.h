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
// the desktop's do-not-disturb state it last read, re-read when it comes on
// screen, when the app becomes active again and when "Stay silent during Do
// Not Disturb" is switched on.
class AlertsPane : public QWidget {
    Q_OBJECT
public:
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
        // The desktop's do-not-disturb switch; none where it cannot be read.
        std::function<std::optional<bool>()> doNotDisturb;
    };
    // The app's own: the shared settings, the desktop's sounds, the model's
    // alerts and brief, the desktop's do-not-disturb reader.
    static Dependencies standard(AppModel &model);

    explicit AlertsPane(Dependencies dependencies, QWidget *parent = nullptr);

    QComboBox *leadPicker() const { return m_lead; }
    QComboBox *soundPicker() const { return m_sound; }
    QAbstractButton *previewButton() const { return m_preview; }
    QComboBox *repeatPicker() const { return m_repeat; }
    QAbstractButton *testButton() const { return m_test; }
    QCheckBox *briefSwitch() const { return m_brief; }
    QTimeEdit *briefTimeEdit() const { return m_briefTime; }
    QComboBox *nudgePicker() const { return m_nudge; }
    QCheckBox *skipEmptySwitch() const { return m_skipEmpty; }
    QAbstractButton *showBriefingButton() const { return m_showBriefing; }
    QCheckBox *silenceSwitch() const { return m_silence; }
    StatusBadge *doNotDisturbBadge() const { return m_doNotDisturbBadge; }
    // Whether the row is shown (its own visibility, whether or not the pane is on screen).
    static bool rowShown(const QWidget *row);
    SettingsRow *briefTimeRow() const { return m_briefRows.value(0); }
    SettingsRow *doNotDisturbRow() const { return m_doNotDisturbRow; }

    // Reads the desktop's do-not-disturb state again and redraws its row.
    void refreshDoNotDisturb();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *numberPicker(const QString &key, const QList<int> &fixed, QString (*label)(int));
    void fillNumbers(QComboBox *picker, const QString &key, const QList<int> &fixed, QString (*label)(int));
    void showSound();
    void showBriefTime();
    void showNudge();
    void showSections();

    Dependencies m_deps;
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
    SettingsRow *m_doNotDisturbRow = nullptr;
    StatusBadge *m_doNotDisturbBadge = nullptr;
};
