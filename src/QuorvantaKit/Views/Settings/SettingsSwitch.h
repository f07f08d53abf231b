#pragma once

#include <QString>

#include <functional>

class QCheckBox;
class UserDefaults;

// The settings window's switches: a check box in the panes' font, and one
// bound to a stored setting.
namespace SettingsSwitch {

QCheckBox *plain(const QString &title);

// Shows the stored value of `key`; the user's change is stored first, then
// `changed` acts at once. A change made elsewhere shows here without acting again.
QCheckBox *bound(const QString &title, const QString &key, UserDefaults *defaults,
                 std::function<void(bool)> changed = {});

} // namespace SettingsSwitch
