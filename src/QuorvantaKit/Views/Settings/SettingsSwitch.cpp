/*
 * Makes check boxes, and ties a bound one to a stored setting in both directions. The setting must
 * outlive the box, whose handlers keep a plain pointer to it.
 */
#include "Views/Settings/SettingsSwitch.h"

#include "Presentation/Theme.h"
#include "Support/UserDefaults.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace SettingsSwitch {

QCheckBox *plain(const QString &title)
{
    auto *box = new QCheckBox(title);
    box->setFont(Theme::font(13));
    box->setAccessibleName(title);
    return box;
}

QCheckBox *bound(const QString &title, const QString &key, UserDefaults *defaults, std::function<void(bool)> changed)
{
    auto *box = plain(title);
    box->setObjectName(key);
    // Set before the signal is connected, so showing the stored value neither writes it back nor
    // calls `changed`.
    box->setChecked(defaults->boolean(key));
    QObject::connect(box, &QCheckBox::toggled, box, [defaults, key, changed = std::move(changed)](bool on) {
        defaults->set(key, on);
        if (changed)
            changed(on);
    });
    QObject::connect(defaults, &UserDefaults::changed, box, [box, defaults, key](const QString &changedKey) {
        if (changedKey != key)
            return;
        const bool on = defaults->boolean(key);
        if (box->isChecked() != on) {
            // Without the blocker, following an outside change would store the value again and run
            // `changed`.
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        }
    });
    return box;
}

} // namespace SettingsSwitch
