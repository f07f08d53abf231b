#pragma once

#include <QString>
#include <QStringList>

// Opens the desktop's own notification settings (where do-not-disturb is
// switched and its state made readable), through the settings program of the
// running desktop.
namespace NotificationSettingsOpener {

// The programs to try, in order, for a desktop named as in XDG_CURRENT_DESKTOP
// ("GNOME", "KDE", "XFCE", "MATE", colon-separated lists allowed): each a
// program followed by its arguments.
QList<QStringList> commands(const QString &currentDesktop);

// Starts the first of commands() that is installed; false when none could be started.
bool open();

} // namespace NotificationSettingsOpener
