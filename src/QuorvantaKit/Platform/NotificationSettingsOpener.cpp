/*
 * Finds a settings program for the running desktop and starts it. commands() only builds the
 * ordered candidates, while open() reads the environment, skips programs that are not installed
 * and stops at the first that starts. If none does, it logs a warning and returns false.
 */
#include "Platform/NotificationSettingsOpener.h"

#include "Support/Log.h"

#include <QProcess>
#include <QStandardPaths>

namespace NotificationSettingsOpener {

QList<QStringList> commands(const QString &currentDesktop)
{
    const QList<QStringList> gnome{{QStringLiteral("gnome-control-center"), QStringLiteral("notifications")}};
    const QList<QStringList> kde{{QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")},
                                 {QStringLiteral("kcmshell6"), QStringLiteral("kcm_notifications")},
                                 {QStringLiteral("kcmshell5"), QStringLiteral("kcm_notifications")}};
    const QList<QStringList> xfce{{QStringLiteral("xfce4-notifyd-config")}};
    const QList<QStringList> mate{{QStringLiteral("mate-notification-properties")}};
    QList<QStringList> out;
    // "KDE" puts its three commands first, then the fallback loop adds those of GNOME, XFCE and
    // MATE, six in all. An empty or unknown name gives the same six in fallback order.
    for (const QString &name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString desktop = name.trimmed().toUpper();
        if (desktop == QLatin1String("GNOME") || desktop == QLatin1String("UNITY") || desktop == QLatin1String("UBUNTU"))
            out += gnome;
        else if (desktop == QLatin1String("KDE"))
            out += kde;
        else if (desktop == QLatin1String("XFCE"))
            out += xfce;
        else if (desktop == QLatin1String("MATE"))
            out += mate;
    }
    // Any desktop's program that happens to be installed, when the desktop is not known.
    for (const auto &list : {gnome, kde, xfce, mate})
        for (const QStringList &command : list)
            if (!out.contains(command))
                out.append(command);
    return out;
}

bool open()
{
    for (const QStringList &command : commands(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
        // Each command needs at least the program as its first element, as first() requires a
        // non-empty list.
        const QString program = QStandardPaths::findExecutable(command.first());
        if (program.isEmpty())
            continue;
        // Success means the process was started, not that it showed the page. For a command of one
        // element, mid(1) is an empty argument list.
        if (QProcess::startDetached(program, command.mid(1)))
            return true;
    }
    Log::shared().write(Log::Level::warning, Log::Category::app, QStringLiteral("notification_settings.unavailable"));
    return false;
}

} // namespace NotificationSettingsOpener
