#include "Presentation/AlertsPaneContent.h"

#include "Support/AppSettings.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

const QList<int> &AlertsPaneContent::leadTimes()
{
    static const QList<int> list{0, 1, 2, 3, 5, 10, 15};
    return list;
}

const QList<int> &AlertsPaneContent::repeatCounts()
{
    static const QList<int> list{1, 2, 3, 5, 8};
    return list;
}

QList<int> AlertsPaneContent::choices(const QList<int> &fixed, int stored)
{
    QList<int> out = fixed;
    if (!out.contains(stored))
        out.append(stored);
    return out;
}

QString AlertsPaneContent::leadLabel(int minutes)
{
    if (minutes == 0)
        return tr("When the meeting starts");
    if (minutes == 1)
        return tr("1 minute before");
    return tr("%n minutes before", nullptr, minutes);
}

QString AlertsPaneContent::repeatLabel(int count)
{
    if (count == 1)
        return tr("Once");
    return tr("%n times", nullptr, count);
}

QTime AlertsPaneContent::briefTime(qint64 minutes)
{
    constexpr qint64 day = 24 * 60;
    const qint64 wrapped = ((minutes % day) + day) % day;
    return QTime(int(wrapped / 60), int(wrapped % 60));
}

int AlertsPaneContent::briefMinutes(const QTime &time)
{
    if (!time.isValid())
        return 7 * 60;
    return time.hour() * 60 + time.minute();
}

QStringList AlertsPaneContent::soundNames(const QString &bundledFolder, const QStringList &dataFolders)
{
    static const QStringList patterns{QStringLiteral("*.oga"), QStringLiteral("*.ogg"), QStringLiteral("*.wav")};
    QSet<QString> names;
    auto collect = [&names](const QString &folder) {
        if (folder.isEmpty())
            return;
        const QDir dir(folder);
        for (const QFileInfo &file : dir.entryInfoList(patterns, QDir::Files | QDir::Readable))
            names.insert(file.completeBaseName());
    };
    collect(bundledFolder);
    for (const QString &data : dataFolders)
        collect(QDir(data).filePath(QStringLiteral("sounds/freedesktop/stereo")));
    QStringList out(names.begin(), names.end());
    std::sort(out.begin(), out.end());
    if (out.isEmpty())
        out.append(AppSettings::defaultSoundName);
    return out;
}

const QStringList &AlertsPaneContent::systemSounds()
{
    static const QStringList list = soundNames(QStringLiteral(":/quorvanta/sounds"),
                                               QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
    return list;
}

std::optional<int> AlertsPaneContent::soundIndex(const QStringList &sounds, const QString &stored)
{
    const qsizetype index = sounds.indexOf(stored);
    if (index < 0)
        return std::nullopt;
    return int(index);
}

AlertsPaneContent::AccessRow AlertsPaneContent::accessRow(Access access)
{
    using Kind = StatusBadgeContent::Kind;
    switch (access) {
    case Access::authorized:
        return {{tr("Allowed"), Kind::ok}, AccessAction::none, {}};
    case Access::notDetermined:
        return {{tr("Not requested"), Kind::off}, AccessAction::request, tr("Allow…")};
    case Access::denied:
        break;
    }
    return {{tr("Not allowed"), Kind::warning}, AccessAction::openSettings, tr("Open Notification Settings…")};
}

QList<AlertsPaneContent::BriefNudge> AlertsPaneContent::nudgeChoices()
{
    return {{true, tr("Notification and menu bar dot")}, {false, tr("Menu bar dot only")}};
}
