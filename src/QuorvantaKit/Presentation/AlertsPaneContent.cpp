/*
 * Supplies the pickers of the Alerts tab with their values and labels, and converts the brief's
 * time between stored minutes and a QTime. For sounds, soundNames() scans folders into a list of
 * base names, systemSounds() keeps one such list for the process, soundIndex() finds the stored
 * name's row in it and soundLabel() turns a name into display text. The base name is what gets
 * stored and compared; the translated label is for display only.
 */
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
    // The stored value goes to the end, not into numeric order: 7 with the lead times gives 0, 1,
    // 2, 3, 5, 10, 15, 7.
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
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again: -30 stays -30, becomes 1410 and reads 23:30. Without this, QTime would get
    // negative parts and be invalid.
    const qint64 wrapped = ((minutes % day) + day) % day;
    return QTime(int(wrapped / 60), int(wrapped % 60));
}

int AlertsPaneContent::briefMinutes(const QTime &time)
{
    // An invalid time reports -1 for hour and minute, which would come out as -61; 07:00 stands in
    // for it.
    if (!time.isValid())
        return 7 * 60;
    return time.hour() * 60 + time.minute();
}

QStringList AlertsPaneContent::soundNames(const QString &bundledFolder, const QStringList &dataFolders)
{
    static const QStringList patterns{QStringLiteral("*.oga"), QStringLiteral("*.ogg"), QStringLiteral("*.wav")};
    QStringList out;
    if (!bundledFolder.isEmpty()) {
        for (const QFileInfo &file : QDir(bundledFolder).entryInfoList(patterns, QDir::Files | QDir::Readable))
            if (!out.contains(file.completeBaseName()))
                out.append(file.completeBaseName());
        std::sort(out.begin(), out.end());
    }
    // The theme's names are collected from all folders before any is offered, so the folder order
    // has no influence on the list and a sound present in two folders counts once.
    QSet<QString> theme;
    for (const QString &data : dataFolders) {
        const QDir dir(QDir(data).filePath(QStringLiteral("sounds/freedesktop/stereo")));
        for (const QFileInfo &file : dir.entryInfoList(patterns, QDir::Files | QDir::Readable))
            theme.insert(file.completeBaseName());
    }
    // Walking the fixed list instead of the set gives the picker a stable order, since a QSet has
    // none. A name the app bundles itself keeps its earlier place.
    for (const QString &name : alarmThemeSounds())
        if (theme.contains(name) && !out.contains(name))
            out.append(name);
    // Keeps the result from ever being empty, so the picker has at least one row.
    if (out.isEmpty())
        out.append(AppSettings::defaultSoundName);
    return out;
}

const QStringList &AlertsPaneContent::alarmThemeSounds()
{
    static const QStringList names{
        QStringLiteral("alarm-clock-elapsed"), QStringLiteral("bell"),    QStringLiteral("complete"),
        QStringLiteral("message"),             QStringLiteral("message-new-instant"), QStringLiteral("phone-incoming-call"),
        QStringLiteral("window-attention"),    QStringLiteral("dialog-information"),
    };
    return names;
}

QString AlertsPaneContent::soundLabel(const QString &name)
{
    if (name == QLatin1String("Glass"))
        //: The app's own alarm chime, a glass being struck.
        return tr("Glass");
    if (name == QLatin1String("alarm-clock-elapsed"))
        return tr("Alarm Clock");
    if (name == QLatin1String("bell"))
        return tr("Bell");
    if (name == QLatin1String("complete"))
        return tr("Complete");
    if (name == QLatin1String("message"))
        return tr("Message");
    if (name == QLatin1String("message-new-instant"))
        return tr("Instant Message");
    if (name == QLatin1String("phone-incoming-call"))
        return tr("Incoming Call");
    if (name == QLatin1String("window-attention"))
        return tr("Attention");
    if (name == QLatin1String("dialog-information"))
        return tr("Information");
    return name;
}

const QStringList &AlertsPaneContent::systemSounds()
{
    // The folders are scanned once, by the first call; a sound file added to them later is not
    // listed until the next start.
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

StatusBadgeContent::Badge AlertsPaneContent::doNotDisturbBadge(std::optional<bool> on)
{
    using Kind = StatusBadgeContent::Kind;
    // An empty optional means the state could not be read, which is different from a switch read
    // as off; both are grey, so only the text tells them apart.
    if (!on)
        return {tr("Unknown"), Kind::off};
    return *on ? StatusBadgeContent::Badge{tr("On"), Kind::warning} : StatusBadgeContent::Badge{tr("Off"), Kind::off};
}

QList<AlertsPaneContent::BriefNudge> AlertsPaneContent::nudgeChoices()
{
    return {{true, tr("Notification and panel dot")}, {false, tr("Panel dot only")}};
}
