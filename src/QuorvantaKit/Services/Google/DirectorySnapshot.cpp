/*
 * Saves and restores a whole directory snapshot as one JSON object, with the people nested under
 * their e-mail addresses and each person converted by DirectoryPerson.
 */
#include "Services/Google/DirectorySnapshot.h"

#include "Support/JSONReader.h"
#include "Support/JSONReader.h"

QJsonObject DirectorySnapshot::toJSON() const
{
    QJsonObject map;
    for (const auto &[email, person] : people)
        map.insert(email, person.toJSON());
    QJsonObject json{{QStringLiteral("loadedAt"), iso8601(loadedAt)}, {QStringLiteral("people"), map}};
    if (version)
        json.insert(QStringLiteral("version"), *version);
    if (account)
        json.insert(QStringLiteral("account"), *account);
    return json;
}

DirectorySnapshot DirectorySnapshot::fromJSON(const JSONReader &json)
{
    DirectorySnapshot snapshot;
    // Taken as found and not compared with currentVersion here, so a caller that cares about the
    // version has to check it.
    snapshot.version = json.optionalInteger(QStringLiteral("version"));
    snapshot.loadedAt = json.date(QStringLiteral("loadedAt"));
    const JSONReader people = json.at(QStringLiteral("people"));
    const QJsonObject map = people.toObject();
    // Keys of a JSON object are unique, so each emplace adds an entry.
    for (auto it = map.begin(); it != map.end(); ++it)
        snapshot.people.emplace(it.key(), DirectoryPerson::fromJSON(people.at(it.key())));
    snapshot.account = json.optionalString(QStringLiteral("account"));
    return snapshot;
}
