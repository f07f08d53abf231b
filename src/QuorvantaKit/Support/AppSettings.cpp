/*
 * Holds the default of each user setting in one list, hands that list to the settings store, and
 * reads some settings back in a repaired form. Registration should come before the first read,
 * since the numeric reader has no fallback of its own. The text readers do have one, for missing
 * or blank values.
 */
#include "Support/AppSettings.h"

#include <algorithm>

namespace AppSettings {

QList<std::pair<QString, QVariant>> defaults()
{
    // The brief's 420 minutes after midnight are 7 × 60, or 07:00.
    return {
        {Key::alertLeadMinutes, 2},
        {Key::alertSoundName, defaultSoundName},
        {Key::alertSoundRepeats, 3},
        {Key::alertSystemNotification, true},
        {Key::alertSilenceDuringFocus, true},
        {Key::menubarShowNextMeeting, true},
        {Key::briefEnabled, true},
        {Key::briefMinutesAfterMidnight, 420},
        {Key::briefNotify, true},
        {Key::briefSkipEmptyDays, true},
        {Key::calendarSkipDeclined, true},
        {Key::calendarAllCalendars, true},
        {Key::prepEmailSearchDays, 30},
        {Key::prepSlackSearchDays, 30},
        {Key::kavriModel, defaultKavriModel},
    };
}

void registerDefaults(UserDefaults &store)
{
    QVariantMap map;
    for (const auto &[key, value] : defaults())
        map.insert(key, value);
    store.registerDefaults(map);

    // Every earlier model choice is reset once; later choices are the user's.
    if (!store.boolean(Key::migrationKavriModelV4)) {
        store.set(Key::kavriModel, defaultKavriModel);
        store.set(Key::migrationKavriModelV4, true);
    }
}

namespace {
QString trimmedOr(const std::optional<QString> &value, const QString &fallback)
{
    // A missing value and a blank one both end up empty and give the fallback; " Glass " gives
    // "Glass".
    const QString trimmed = value.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}
} // namespace

qint64 alertLeadMinutes(const UserDefaults &store)
{
    // Only the result is limited, the stored value stays: 90 reads as 60 and -5 as 0.
    return std::clamp<qint64>(store.integer(Key::alertLeadMinutes), 0, maxAlertLeadMinutes);
}

QString soundName(const UserDefaults &store) { return trimmedOr(store.string(Key::alertSoundName), defaultSoundName); }

QString kavriModel(const UserDefaults &store) { return trimmedOr(store.string(Key::kavriModel), defaultKavriModel); }

const QList<Model> &kavriModels()
{
    // The first id repeats defaultKavriModel as separate text, so a change to one needs the same
    // change in the other.
    static const QList<Model> models{{QStringLiteral("kavri-mini4"), QStringLiteral("Kavri Mini 4")},
                                     {QStringLiteral("kavri-pro4"), QStringLiteral("Kavri Pro 4")}};
    return models;
}

} // namespace AppSettings
