/*
 * Builds the diagnostics text in one pass: a header line, one line of sorted key=value settings, a
 * title and the last lines of the log file. The settings are read from the given defaults when the
 * report is made, and the account label is reduced to true or false instead of being printed. If
 * the log file cannot be opened, the first three lines are still returned.
 */
#include "Diagnostics/Diagnostics.h"

#include "Support/AppInfo.h"
#include "Support/AppSettings.h"

#include <QFile>

#include <algorithm>
#include <map>

namespace Diagnostics {

QString report(int lines, const UserDefaults &defaults, Log &log)
{
    const auto flag = [&](const QString &key) {
        return defaults.boolean(key) ? QStringLiteral("true") : QStringLiteral("false");
    };
    // Stored in minutes but printed in seconds: 10 minutes becomes leadTime=600.0.
    const qint64 leadMinutes = AppSettings::alertLeadMinutes(defaults);
    // Sorted by key.
    const std::map<QString, QString> settings = {
        {QStringLiteral("allCalendars"), flag(AppSettings::Key::calendarAllCalendars)},
        {QStringLiteral("kavriModel"), AppSettings::kavriModel(defaults)},
        {QStringLiteral("leadTime"), QString::number(static_cast<double>(leadMinutes * 60), 'f', 1)},
        {QStringLiteral("morningBrief"), flag(AppSettings::Key::briefEnabled)},
        {QStringLiteral("skipDeclined"), flag(AppSettings::Key::calendarSkipDeclined)},
        {QStringLiteral("slackConnected"),
         defaults.string(QStringLiteral("slack.accountLabel")) ? QStringLiteral("true") : QStringLiteral("false")},
    };

    const QString header = QStringLiteral("Quorvanta ") + AppInfo::version() + QStringLiteral(" (") + AppInfo::build() +
                           QStringLiteral(") \u00b7 Linux ") + Log::osVersion() + QStringLiteral(" \u00b7 session ") +
                           Log::sessionID();
    QStringList pairs;
    for (const auto &[key, value] : settings)
        pairs.push_back(key + QLatin1Char('=') + value);
    const QString settingsLine = QStringLiteral("settings: ") + pairs.join(QLatin1Char(' '));
    const QString title = QStringLiteral("--- log (last %1 lines, JSON Lines) ---").arg(lines);

    // Must come before the file is read, or entries still queued would be missing from the tail.
    log.flush();
    QStringList tail;
    QFile file(log.currentFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        // Lenient: a line cut by a crash turns into replacement characters, not an empty tail.
        const QString text = QString::fromUtf8(file.readAll());
        const QStringList all = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A negative count keeps nothing and one beyond the file's length keeps everything. With 5
        // lines in the file and 3 asked for, mid(2) returns the last three.
        const qsizetype keep = std::clamp<qsizetype>(lines, 0, all.size());
        tail = all.mid(all.size() - keep);
    }
    return header + QLatin1Char('\n') + settingsLine + QLatin1Char('\n') + title + QLatin1Char('\n') +
           tail.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace Diagnostics
