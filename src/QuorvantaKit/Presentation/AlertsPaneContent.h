#pragma once

#include "Presentation/StatusBadgeContent.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// The choices, texts and time binding of the settings window's Alerts tab.
class AlertsPaneContent {
    Q_DECLARE_TR_FUNCTIONS(AlertsPane)
public:
    static const QList<int> &leadTimes(); // 0, 1, 2, 3, 5, 10, 15
    static const QList<int> &repeatCounts(); // 1, 2, 3, 5, 8

    // A fixed list followed by the stored value when it is none of them, so
    // that a value written elsewhere stays selectable.
    static QList<int> choices(const QList<int> &fixed, int stored);

    // "When the meeting starts", "1 minute before", "%n minutes before".
    static QString leadLabel(int minutes);
    // "Once", "%n times".
    static QString repeatLabel(int count);

    // The brief's time of day from its minutes after midnight, read on the
    // wall clock: 420 is 07:00, and a value past midnight wraps (1441 is 00:01).
    static QTime briefTime(qint64 minutes);
    // The minutes after midnight of a chosen time; seconds are ignored.
    static int briefMinutes(const QTime &time);

    // The names of the alarm sounds offered: the app's own sounds (files in
    // `bundledFolder`, sorted), then those of alarmThemeSounds() that the
    // freedesktop theme has (sounds/freedesktop/stereo below each of
    // `dataFolders`), each name once; "Glass" alone when none is found. The
    // theme's other events (volume clicks, speaker tests, device beeps) are
    // no alarm and are left out.
    static QStringList soundNames(const QString &bundledFolder, const QStringList &dataFolders);
    // The freedesktop theme's events that make an alarm, in the picker's order.
    static const QStringList &alarmThemeSounds();
    // The picker's readable, translated name of a sound ("bell" is "Bell",
    // "alarm-clock-elapsed" is "Alarm Clock"); a name it does not know as it stands.
    static QString soundLabel(const QString &name);
    // The process's list, made on first use from the embedded sounds and the
    // XDG data folders, and kept for the rest of the run.
    static const QStringList &systemSounds();
    // The picker's row of a stored name; none when the list does not hold it.
    static std::optional<int> soundIndex(const QStringList &sounds, const QString &stored);

    // The badge of the do-not-disturb row: the desktop's switch as last read,
    // "On" (alarms are held back) in orange, "Off" in grey, and "Unknown" in
    // grey where this desktop's state cannot be read.
    static StatusBadgeContent::Badge doNotDisturbBadge(std::optional<bool> on);

    struct BriefNudge {
        bool notify;
        QString title;
    };
    // "Notification and panel dot" (true), "Panel dot only" (false).
    static QList<BriefNudge> nudgeChoices();
};
