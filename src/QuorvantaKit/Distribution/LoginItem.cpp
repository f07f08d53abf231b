/*
 * Start at login is held in one desktop entry file: writing it switches the app on, deleting it
 * switches it off, and the state is read back from its text. system() picks the file and the
 * executable, status() passes the file's bytes to statusOf(), and registerItem() writes what
 * autostartEntry() builds. applyDefaultOnce() works without an object: it gets the status and the
 * registration as functions and keeps a flag in the user defaults, so a settled default is not
 * applied again.
 */
#include "Distribution/LoginItem.h"

#include "Distribution/AppMover.h"
#include "Support/FileError.h"
#include "Support/Log.h"
#include "Support/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace {
// Names both the autostart file and the icon. With another value, status() and unregisterItem()
// would no longer find an entry written under this one.
const QString autostartApplicationId = QStringLiteral("com.tarvel.quorvanta");

} // namespace

QString LoginItem::defaultAppliedKey()
{
    return QStringLiteral("loginItem.defaultApplied");
}

LoginItem LoginItem::system()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString file = QDir(config).filePath(QStringLiteral("autostart/") + autostartApplicationId + QStringLiteral(".desktop"));
    const QString path = AppMover::currentPath();
    // currentPath() gives a folder for a bundle and a file otherwise; an entry needs a program to
    // start, so a folder is turned into the launcher inside it.
    const QString executable = QFileInfo(path).isDir() ? AppMover::executablePath(path) : path;
    return LoginItem(file, executable);
}

LoginItem::LoginItem(QString autostartFile, QString executable)
    : m_file(std::move(autostartFile)), m_executable(std::move(executable))
{
}

// The first off switch found decides; text without one, even empty text, counts as enabled.
// "Hidden=false" followed by "X-GNOME-Autostart-enabled=false" gives requiresApproval. Keys and
// values match only in this exact case.
LoginItem::Status LoginItem::statusOf(const QByteArray &entry)
{
    bool inMainGroup = false;
    for (QByteArray line : entry.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // A switch in another group, such as a desktop action, does not concern the entry
            // itself and is passed over.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return Status::requiresApproval;
    }
    return Status::enabled;
}

LoginItem::Status LoginItem::status() const
{
    QFile file(m_file);
    if (!file.exists())
        return Status::notRegistered;
    if (!file.open(QIODevice::ReadOnly))
        // There but unreadable: the desktop cannot start it either.
        return Status::requiresApproval;
    // Other programs may edit this file, so the read is bounded: a switch beyond the first 64 KiB
    // is not seen.
    return statusOf(file.read(64 * 1024));
}

QString LoginItem::autostartEntry(const QString &executable)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.4\n");
    text += QStringLiteral("Name=Quorvanta\n");
    text += QStringLiteral("Comment=Prepares you for the day's meetings from the system tray\n");
    // Once the program is gone (a removed bundle), the desktop skips the entry.
    text += QStringLiteral("TryExec=") + AppMover::entryValue(executable) + QLatin1Char('\n');
    // Exec is parsed as a command line, so the path is quoted as an argument; TryExec above is a
    // plain value and takes only the value escapes.
    text += QStringLiteral("Exec=") + AppMover::execArgument(executable) + QLatin1Char('\n');
    text += QStringLiteral("Icon=") + autostartApplicationId + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("NoDisplay=true\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text;
}

// Replaces the whole file, so a Hidden=true in it is lost and the item is on again.
// applyDefaultOnce() therefore calls its registration only when there is no file.
void LoginItem::registerItem() const
{
    AppMover::writeEntryFile(autostartEntry(m_executable).toUtf8(), m_file);
}

void LoginItem::unregisterItem() const
{
    // A missing file is already the wanted state and no error.
    QFile file(m_file);
    if (file.exists() && !file.remove())
        throw FileError(EACCES);
}

void LoginItem::setEnabled(bool enabled) const
{
    if (enabled)
        registerItem();
    else
        unregisterItem();
}

// The flag is set only for enabled, alreadyOn and leftOff. The deferred and failed outcomes return
// before that, so a later run tries again.
LoginItem::Outcome LoginItem::applyDefaultOnce(UserDefaults &defaults, AppMover::Location location,
                                               const std::function<Status()> &status,
                                               const std::function<void()> &registerItem)
{
    const QString key = defaultAppliedKey();
    if (defaults.boolean(key))
        return Outcome::alreadyApplied;

    if (location != AppMover::Location::installed) {
        Log::shared().write(Log::Level::info, Log::Category::app, QStringLiteral("login_item.deferred"), std::nullopt,
                            {{QStringLiteral("reason"), QStringLiteral("not_in_applications")}});
        return Outcome::deferred;
    }

    Outcome outcome = Outcome::enabled;
    switch (status()) {
    case Status::enabled:
        outcome = Outcome::alreadyOn;
        break;
    case Status::requiresApproval:
        // A switched-off entry settles the default too: if its file is deleted later, the app does
        // not register itself again.
        outcome = Outcome::leftOff;
        break;
    case Status::notRegistered:
        try {
            registerItem();
        } catch (...) {
            const auto error = std::current_exception();
            Log::Fields fields{{QStringLiteral("default"), true}};
            const bool offline = Log::isNoNetwork(error);
            if (offline)
                fields.insert(QStringLiteral("offline"), true);
            Log::shared().write(offline ? Log::Level::warning : Log::Level::error, Log::Category::app,
                                QStringLiteral("login_item.failed"), Log::message(error),
                                Log::withError(fields, error));
            return Outcome::failed;
        }
        outcome = Outcome::enabled;
        break;
    }

    // Set after the registration has succeeded; set earlier, a failed write would use up the one
    // attempt.
    defaults.set(key, true);
    const QString raw = outcome == Outcome::enabled     ? QStringLiteral("enabled")
                        : outcome == Outcome::alreadyOn ? QStringLiteral("already_on")
                                                        : QStringLiteral("left_off");
    Log::shared().write(Log::Level::notice, Log::Category::app, QStringLiteral("login_item.default"), std::nullopt,
                        {{QStringLiteral("outcome"), raw}});
    return outcome;
}
