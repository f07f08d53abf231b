#pragma once

#include "Distribution/AppMover.h"

#include <QString>

#include <functional>

class UserDefaults;

// Starting the app at login, through the XDG autostart file
// $XDG_CONFIG_HOME/autostart/com.tarvel.quorvanta.desktop. The file exists and
// is on: enabled; the file exists but the desktop's startup settings switched
// it off (Hidden=true or X-GNOME-Autostart-enabled=false): requiresApproval;
// no file: notRegistered.
//
// The app registers itself once by default, the first time it runs installed,
// unless the user already switched that off; after that the user's choice
// (the settings window's switch, the desktop's startup settings) stands.
class LoginItem {
public:
    enum class Status { enabled, requiresApproval, notRegistered };
    enum class Outcome { enabled, alreadyOn, leftOff, deferred, alreadyApplied, failed };

    // "loginItem.defaultApplied": the default was applied; never cleared.
    static QString defaultAppliedKey();

    // The item of the running app: its autostart file and executable.
    static LoginItem system();
    LoginItem(QString autostartFile, QString executable);

    QString autostartFile() const { return m_file; }
    QString executable() const { return m_executable; }

    Status status() const;
    // Writes the autostart file in one step (a link at its path is replaced,
    // never followed); throws FileError.
    void registerItem() const;
    // Removes the autostart file; throws FileError.
    void unregisterItem() const;
    // registerItem() or unregisterItem().
    void setEnabled(bool enabled) const;

    // The autostart file's text for an executable.
    static QString autostartEntry(const QString &executable);
    // The status an autostart file's text gives.
    static Status statusOf(const QByteArray &entry);

    // Registers the app once by default (see the class comment); `location`
    // is where the running copy is (AppMover::current()): only an installed
    // copy registers. The caller may ignore the outcome.
    static Outcome applyDefaultOnce(UserDefaults &defaults, AppMover::Location location,
                                    const std::function<Status()> &status, const std::function<void()> &registerItem);

private:
    QString m_file;
    QString m_executable;
};
