/*
 * Builds the settings tab for meeting alarms, the morning briefing and quiet times, and keeps its
 * controls in step with UserDefaults. The constructor lays out three sections, and each control
 * that holds a setting writes it under its own key. Changes come back through
 * UserDefaults::changed, which picks the one show or fill helper for that key, and those helpers
 * block the control's signals so that showing a value does not write it again. Sounds, the test
 * alert, the briefing and the do-not-disturb reading are reached through the functions in
 * Dependencies, which may be empty and are checked before each call.
 */
#include "Views/Settings/AlertsPane.h"

#include "App/AppActions.h"
#include "App/AppModel.h"
#include "Platform/DoNotDisturbProbe.h"
#include "Platform/SoundPlayer.h"
#include "Support/AppSettings.h"
#include "Support/UserDefaults.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsSection.h"
#include "Views/Settings/StatusBadge.h"
#include "Views/Settings/SettingsSwitch.h"
#include "Views/Shared/IconButton.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimeEdit>

namespace {

QPushButton *pushButton(const QString &title, const QString &name)
{
    auto *button = new QPushButton(title);
    button->setObjectName(name);
    // In a dialog, an auto-default button can be pressed by the Enter key; turning this off keeps
    // Enter in another control from setting off an alert or opening the briefing.
    button->setAutoDefault(false);
    button->setAccessibleName(title);
    return button;
}

// The brief's time field, tall and wide enough for the text field inside it
// (the style's own hint leaves that field a few pixels short of its text, and
// narrower than it needs with some desktop fonts).
class TimeField final : public QTimeEdit {
public:
    QSize sizeHint() const override { return grown(QTimeEdit::sizeHint()); }
    QSize minimumSizeHint() const override { return grown(QTimeEdit::minimumSizeHint()); }

private:
    // Lays out a spin box of the proposed size in the current style, measures the edit field left
    // inside it, and adds whatever the line edit still lacks. If the field comes out 20 pixels
    // high and the line edit asks for 24, the result is 4 pixels higher. A field that already has
    // room changes nothing, so the size can grow but not shrink.
    QSize grown(QSize size) const
    {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        option.rect = QRect(QPoint(0, 0), size);
        const QRect field = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
        const int missing = lineEdit()->sizeHint().height() - field.height();
        if (missing > 0)
            size.rheight() += missing;
        // Width is held against the line edit's minimum hint rather than its full size hint, which
        // for a line edit is sized for a good number of characters and would make the field far
        // wider than a time needs.
        const int narrow = lineEdit()->minimumSizeHint().width() - field.width();
        if (narrow > 0)
            size.rwidth() += narrow;
        return size;
    }
};

// Hides or shows a row of a section (its holder on the section's card).
void showRow(QWidget *row, bool shown)
{
    // The holder is hidden instead of the row itself, and rowShown() looks at the same widget. A
    // row that has no parent yet is left alone, so this has an effect only after addRow().
    if (QWidget *holder = row->parentWidget())
        holder->setVisible(shown);
}

} // namespace

// The alert and briefing functions keep a plain pointer to the model, so the model has to outlive
// every pane and every copy of these dependencies.
AlertsPane::Dependencies AlertsPane::standard(AppModel &model)
{
    Dependencies deps;
    deps.defaults = &UserDefaults::shared();
    deps.sounds = AlertsPaneContent::systemSounds();
    deps.preview = [](const QString &name) { SoundPlayer::system()->play(name); };
    deps.warmSound = [] { SoundPlayer::system()->warm(); };
    AppModel *modelPtr = &model;
    deps.testAlert = [modelPtr] { modelPtr->alerts()->test(); };
    deps.showBriefing = [modelPtr] {
        // Starts nothing while signed out or while today's brief is being made; the popup opens anyway.
        modelPtr->generateBrief(modelPtr->now(), modelPtr->meetings(), false);
        AppActions::call(AppActions::openPopover);
    };
    // Made on the first call and shared by later ones until the program ends. Being static, it
    // needs no capture in the lambda below, which stays valid however long the pane keeps it.
    static const std::shared_ptr<DoNotDisturbProbe> probe = DoNotDisturbProbe::system();
    deps.doNotDisturb = [] { return probe->isOn(); };
    return deps;
}

AlertsPane::AlertsPane(Dependencies dependencies, QWidget *parent) : QWidget(parent), m_deps(std::move(dependencies))
{
    // Missing settings and an empty sound list get defaults here, so the rest of the class can use
    // m_deps.defaults without a check and the sound picker has at least one entry.
    if (!m_deps.defaults)
        m_deps.defaults = &UserDefaults::shared();
    if (m_deps.sounds.isEmpty())
        m_deps.sounds = QStringList{AppSettings::defaultSoundName};
    UserDefaults *defaults = m_deps.defaults;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(8);

    // Meeting alarm.
    auto *alarm = new SettingsSection(tr("Meeting Alarm"));
    auto *leadRow = new SettingsRow(tr("Ring"));
    m_lead = numberPicker(AppSettings::Key::alertLeadMinutes, AlertsPaneContent::leadTimes(), &AlertsPaneContent::leadLabel);
    leadRow->addContent(m_lead);
    alarm->addRow(leadRow);

    auto *soundRow = new SettingsRow(tr("Sound"));
    m_sound = new QComboBox;
    m_sound->setObjectName(AppSettings::Key::alertSoundName);
    m_sound->setAccessibleName(tr("Sound"));
    // Readable names on show; the stored value is the sound's own name.
    for (const QString &name : m_deps.sounds)
        m_sound->addItem(AlertsPaneContent::soundLabel(name), name);
    m_sound->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    showSound();
    // The activated signal comes only from the user's choice, not from setCurrentIndex(), so
    // showing a stored name does not write it back. The item's data is stored, not the label on
    // show.
    connect(m_sound, &QComboBox::activated, this, [this, defaults](int index) {
        if (index >= 0)
            defaults->set(AppSettings::Key::alertSoundName, m_sound->itemData(index).toString());
    });
    soundRow->addContent(m_sound);
    auto *preview = new IconButton(QStringLiteral("play.fill"), tr("Preview sound"), 22);
    preview->setObjectName(QStringLiteral("previewSound"));
    preview->setAccessibleName(tr("Preview sound"));
    // Plays what the settings hold, not what the picker selects, because the picker has no
    // selection when the stored name is outside the list.
    connect(preview, &QAbstractButton::clicked, this, [this] {
        if (m_deps.preview)
            m_deps.preview(AppSettings::soundName(*m_deps.defaults));
    });
    m_preview = preview;
    soundRow->addContent(preview);
    alarm->addRow(soundRow);

    auto *repeatRow = new SettingsRow(tr("Repeat"));
    m_repeat = numberPicker(AppSettings::Key::alertSoundRepeats, AlertsPaneContent::repeatCounts(),
                            &AlertsPaneContent::repeatLabel);
    repeatRow->addContent(m_repeat);
    alarm->addRow(repeatRow);

    m_notification = SettingsSwitch::bound(tr("Also show a notification"), AppSettings::Key::alertSystemNotification,
                                           m_deps.defaults);
    alarm->addRow(m_notification);

    auto *testRow = new SettingsRow(tr("Try it"));
    m_test = pushButton(tr("Test Alert"), QStringLiteral("testAlert"));
    connect(m_test, &QAbstractButton::clicked, this, [this] {
        if (m_deps.testAlert)
            m_deps.testAlert();
    });
    testRow->addContent(m_test);
    alarm->addRow(testRow);
    column->addWidget(alarm);

    // Morning briefing.
    auto *briefing = new SettingsSection(tr("Morning Briefing"));
    // The callback shows or hides the rows below as soon as the switch turns. The changed handler
    // at the end of the constructor does the same for this key, which is harmless because
    // showSections() only applies the stored state.
    m_brief = SettingsSwitch::bound(tr("Morning briefing"), AppSettings::Key::briefEnabled,
                                    m_deps.defaults, [this](bool) { showSections(); });
    briefing->addRow(m_brief);

    auto *timeRow = new SettingsRow(tr("Time"));
    m_briefTime = new TimeField;
    m_briefTime->setObjectName(AppSettings::Key::briefMinutesAfterMidnight);
    // The interface language's own way of writing a time ("7:00 AM", "오전 7:00"), as everywhere else.
    m_briefTime->setDisplayFormat(m_briefTime->locale().timeFormat(QLocale::ShortFormat));
    m_briefTime->setAccessibleName(tr("Time"));
    showBriefTime();
    // Unlike a combo box's activated, timeChanged is also emitted when code sets the time, so
    // showBriefTime() has to block the field's signals. The minutes are written on each change of
    // the time, with no separate confirming step.
    connect(m_briefTime, &QTimeEdit::timeChanged, this, [defaults](QTime time) {
        defaults->set(AppSettings::Key::briefMinutesAfterMidnight, AlertsPaneContent::briefMinutes(time));
    });
    timeRow->addContent(m_briefTime);
    briefing->addRow(timeRow);

    auto *nudgeRow = new SettingsRow(tr("Nudge"));
    m_nudge = new QComboBox;
    m_nudge->setObjectName(AppSettings::Key::briefNotify);
    m_nudge->setAccessibleName(tr("Nudge"));
    // Each entry carries its bool as data; showNudge() finds the entry by that value, so the order
    // of the choices does not matter.
    for (const auto &choice : AlertsPaneContent::nudgeChoices())
        m_nudge->addItem(choice.title, choice.notify);
    showNudge();
    connect(m_nudge, &QComboBox::activated, this, [this, defaults](int index) {
        if (index >= 0)
            defaults->set(AppSettings::Key::briefNotify, m_nudge->itemData(index).toBool());
    });
    nudgeRow->addContent(m_nudge);
    briefing->addRow(nudgeRow);

    m_skipEmpty = SettingsSwitch::bound(tr("Skip days without meetings"), AppSettings::Key::briefSkipEmptyDays,
                                        m_deps.defaults);
    briefing->addRow(m_skipEmpty);

    auto *tryRow = new SettingsRow(tr("Try it"));
    m_showBriefing = pushButton(tr("Show Today's Briefing"), QStringLiteral("showBriefing"));
    connect(m_showBriefing, &QAbstractButton::clicked, this, [this] {
        if (m_deps.showBriefing)
            m_deps.showBriefing();
    });
    tryRow->addContent(m_showBriefing);
    briefing->addRow(tryRow);
    // The time row must stay first, since briefTimeRow() returns entry 0. The skip-days switch
    // follows the same setting but is a check box, not a SettingsRow, so showSections() handles it
    // separately.
    m_briefRows = {timeRow, nudgeRow, tryRow};
    briefing->setFooter(tr("A short summary of today's meetings and what to remember. The notification is silent and "
                           "only shown in the morning; the dot goes away when you open Quorvanta."));
    column->addWidget(briefing);

    // Quiet times.
    auto *quiet = new SettingsSection(tr("Quiet Times"));
    // Turning this on brings the status row into view, so the desktop's state is read again at
    // that moment instead of showing the last reading. Turning it off only hides the row.
    m_silence = SettingsSwitch::bound(tr("Stay silent during Do Not Disturb"), AppSettings::Key::alertSilenceDuringFocus,
                                      m_deps.defaults, [this](bool on) {
                                          showSections();
                                          if (on)
                                              refreshDoNotDisturb();
                                      });
    quiet->addRow(m_silence);
    // The desktop asks no permission to read its switch: the row shows the
    // switch itself, so the user sees whether alarms are held back now.
    m_doNotDisturbRow = new SettingsRow(tr("Do Not Disturb status"));
    m_doNotDisturbBadge = new StatusBadge(QString(), StatusBadge::Kind::off);
    m_doNotDisturbRow->addContent(m_doNotDisturbBadge);
    quiet->addRow(m_doNotDisturbRow);
    quiet->setFooter(tr("Alarms also stay silent while your computer is locked or its display is asleep. If you're "
                        "back before the meeting starts, it rings then. During Do Not Disturb, a silent notification "
                        "is left in the notification list."));
    column->addWidget(quiet);
    column->addStretch(1);

    // Both calls need the badge and all the rows that depend on a switch to be on their cards
    // already, so they come after the last addRow().
    refreshDoNotDisturb();
    showSections();

    // Changes made elsewhere show here without acting again.
    connect(defaults, &UserDefaults::changed, this, [this](const QString &key) {
        // The two number pickers are refilled, not just reselected, because their list of choices
        // is computed from the stored value as well as the fixed ones.
        if (key == AppSettings::Key::alertLeadMinutes)
            fillNumbers(m_lead, key, AlertsPaneContent::leadTimes(), &AlertsPaneContent::leadLabel);
        else if (key == AppSettings::Key::alertSoundRepeats)
            fillNumbers(m_repeat, key, AlertsPaneContent::repeatCounts(), &AlertsPaneContent::repeatLabel);
        else if (key == AppSettings::Key::alertSoundName)
            showSound();
        else if (key == AppSettings::Key::briefMinutesAfterMidnight)
            showBriefTime();
        else if (key == AppSettings::Key::briefNotify)
            showNudge();
        else if (key == AppSettings::Key::briefEnabled || key == AppSettings::Key::alertSilenceDuringFocus)
            showSections();
    });
    // A switch turned in the desktop's panel shows when the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only the change to active matters; the other states leave the last reading on the badge.
        if (state == Qt::ApplicationActive)
            refreshDoNotDisturb();
    });
}

bool AlertsPane::rowShown(const QWidget *row)
{
    // Asks isHidden() because isVisible() would also be false whenever the pane or its window is
    // not on screen. A null row, or one without a holder, counts as not shown.
    const QWidget *holder = row ? row->parentWidget() : nullptr;
    return holder && !holder->isHidden();
}

// The settings key doubles as the picker's object name and is copied into the handler, so one
// function serves both the lead time and the repeat count. The handler holds the raw defaults
// pointer, which must stay valid as long as the picker does.
QComboBox *AlertsPane::numberPicker(const QString &key, const QList<int> &fixed, QString (*label)(int))
{
    auto *picker = new QComboBox;
    picker->setObjectName(key);
    fillNumbers(picker, key, fixed, label);
    UserDefaults *defaults = m_deps.defaults;
    connect(picker, &QComboBox::activated, this, [picker, defaults, key](int index) {
        if (index >= 0)
            defaults->set(key, picker->itemData(index).toInt());
    });
    return picker;
}

// Rebuilds the whole list around the stored number and selects that number by its data, not by its
// position. Signals are blocked throughout, since clearing and refilling moves the current index
// several times. If the number were not among the choices, findData() would give -1 and nothing
// would be selected.
void AlertsPane::fillNumbers(QComboBox *picker, const QString &key, const QList<int> &fixed, QString (*label)(int))
{
    const int stored = int(m_deps.defaults->integer(key));
    const QSignalBlocker quiet(picker);
    picker->clear();
    for (const int value : AlertsPaneContent::choices(fixed, stored))
        picker->addItem(label(value), value);
    picker->setCurrentIndex(picker->findData(stored));
}

void AlertsPane::showSound()
{
    // An unset name is looked up as an empty string; when the lookup finds no index, -1 clears the
    // selection without touching the setting.
    const QString stored = m_deps.defaults->string(AppSettings::Key::alertSoundName).value_or(QString());
    const QSignalBlocker quiet(m_sound);
    // A name outside the list selects nothing and is kept as stored.
    m_sound->setCurrentIndex(AlertsPaneContent::soundIndex(m_deps.sounds, stored).value_or(-1));
}

void AlertsPane::showBriefTime()
{
    const QTime time = AlertsPaneContent::briefTime(m_deps.defaults->integer(AppSettings::Key::briefMinutesAfterMidnight));
    // An edit in the field writes the setting, and its change notice can lead back here while the
    // user is still typing. When the field already shows that time it is left untouched.
    if (m_briefTime->time() == time)
        return;
    // Without this, setTime() would emit timeChanged and write the setting again from inside the
    // handling of its own change.
    const QSignalBlocker quiet(m_briefTime);
    m_briefTime->setTime(time);
}

void AlertsPane::showNudge()
{
    const QSignalBlocker quiet(m_nudge);
    m_nudge->setCurrentIndex(m_nudge->findData(m_deps.defaults->boolean(AppSettings::Key::briefNotify)));
}

// Reads both settings afresh instead of taking a switch's state, so it gives the same result from
// the constructor, a switch callback or a change made elsewhere, and can be repeated freely.
void AlertsPane::showSections()
{
    const bool brief = m_deps.defaults->boolean(AppSettings::Key::briefEnabled);
    for (SettingsRow *row : m_briefRows)
        showRow(row, brief);
    showRow(m_skipEmpty, brief);
    showRow(m_doNotDisturbRow, m_deps.defaults->boolean(AppSettings::Key::alertSilenceDuringFocus));
}

void AlertsPane::refreshDoNotDisturb()
{
    // With no reader the state is nullopt, the same value a reader gives when it cannot tell, so
    // both cases get the same badge.
    const auto badge = AlertsPaneContent::doNotDisturbBadge(m_deps.doNotDisturb ? m_deps.doNotDisturb() : std::nullopt);
    m_doNotDisturbBadge->setBadge(badge.text, badge.kind);
}

// Runs each time the pane comes on screen, not just once, because the desktop's switch may have
// been turned while another tab was showing.
void AlertsPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshDoNotDisturb();
    if (m_deps.warmSound)
        m_deps.warmSound();
}
