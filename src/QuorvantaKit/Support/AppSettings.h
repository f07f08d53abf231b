#pragma once

#include "Support/UserDefaults.h"

#include <QList>
#include <QString>

// The user settings that the settings window writes and the rest of the
// system reads, with their registered defaults. Every reader reads afresh.
namespace AppSettings {

namespace Key {
inline const QString alertLeadMinutes = QStringLiteral("alert.leadMinutes");
inline const QString alertSoundName = QStringLiteral("alert.soundName");
inline const QString alertSoundRepeats = QStringLiteral("alert.soundRepeats");
inline const QString alertSystemNotification = QStringLiteral("alert.systemNotification");
inline const QString alertSilenceDuringFocus = QStringLiteral("alert.silenceDuringFocus");
inline const QString menubarShowNextMeeting = QStringLiteral("menubar.showNextMeeting");
inline const QString briefEnabled = QStringLiteral("brief.enabled");
inline const QString briefMinutesAfterMidnight = QStringLiteral("brief.minutesAfterMidnight");
inline const QString briefNotify = QStringLiteral("brief.notify");
inline const QString briefSkipEmptyDays = QStringLiteral("brief.skipEmptyDays");
inline const QString calendarSkipDeclined = QStringLiteral("calendar.skipDeclined");
inline const QString calendarAllCalendars = QStringLiteral("calendar.allCalendars");
inline const QString prepEmailSearchDays = QStringLiteral("prep.emailSearchDays");
inline const QString prepSlackSearchDays = QStringLiteral("prep.slackSearchDays");
inline const QString kavriModel = QStringLiteral("kavri.model");
inline const QString migrationKavriModelV4 = QStringLiteral("migration.kavriModel.v4");
} // namespace Key

struct Model {
    QString id;
    QString name;
    bool operator==(const Model &) const = default;
};

inline const QString defaultSoundName = QStringLiteral("Glass");
// The longest alert lead time read from the settings, in minutes.
inline constexpr qint64 maxAlertLeadMinutes = 60;
inline const QString defaultKavriModel = QStringLiteral("kavri-mini4");

// Every setting with its default, in order.
QList<std::pair<QString, QVariant>> defaults();

// Registers the defaults, then once per settings file resets the model choice.
void registerDefaults(UserDefaults &store = UserDefaults::shared());

// The alert lead time in minutes, a stored value held to 0 ... maxAlertLeadMinutes.
qint64 alertLeadMinutes(const UserDefaults &store = UserDefaults::shared());
// The alert sound name, trimmed; "Glass" when missing or blank.
QString soundName(const UserDefaults &store = UserDefaults::shared());
// The language-model id, trimmed; "kavri-mini4" when missing or blank. Not checked against kavriModels().
QString kavriModel(const UserDefaults &store = UserDefaults::shared());
// The models offered, in order.
const QList<Model> &kavriModels();

} // namespace AppSettings
