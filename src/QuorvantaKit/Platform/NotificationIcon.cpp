/*
 * Decides whether a notification names a theme icon or carries its own pixels. choose() probes the
 * data folders through themeHas() and calls the picture function only when the name is not found,
 * so no picture is made needlessly. Each lookup reads the disk again, as no result is kept.
 */
#include "Platform/NotificationIcon.h"

#include <QDir>
#include <QFileInfo>

#include <array>

NotificationIcon NotificationIcon::choose(const QString &name, const QStringList &dataDirs,
                                          const std::function<QImage()> &image)
{
    NotificationIcon icon;
    if (!name.isEmpty() && themeHas(name, dataDirs)) {
        icon.name = name;
        return icon;
    }
    if (image)
        icon.image = NotificationImage::fromImage(image());
    return icon;
}

bool NotificationIcon::themeHas(const QString &name, const QStringList &dataDirs)
{
    // A plain icon name only: a path or a name with a folder in it is no theme's.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return false;
    static constexpr std::array<const char *, 3> extensions{".png", ".svg", ".xpm"};
    const auto hasFileIn = [&](const QString &folder) {
        for (const char *extension : extensions) {
            // For "mail" in /usr/share this tries /usr/share/icons/hicolor/48x48/apps/mail.png,
            // then .svg and .xpm. A link to a file counts, a dangling one does not.
            if (QFileInfo(folder + QLatin1Char('/') + name + QLatin1String(extension)).isFile())
                return true;
        }
        return false;
    };
    for (const QString &dataDir : dataDirs) {
        // An empty entry would turn the lookup into /icons/hicolor and /pixmaps at the root.
        if (dataDir.isEmpty())
            continue;
        const QDir hicolor(dataDir + QStringLiteral("/icons/hicolor"));
        if (hicolor.exists()) {
            // Every size folder of the theme (48x48, scalable, 48x48@2, ...).
            for (const QString &size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                if (hasFileIn(hicolor.filePath(size) + QStringLiteral("/apps")))
                    return true;
            }
        }
        if (hasFileIn(dataDir + QStringLiteral("/pixmaps")))
            return true;
    }
    return false;
}

QStringList NotificationIcon::standardDataDirs()
{
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    dirs << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    // A variable that is set but empty counts as unset.
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    dirs << system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}
