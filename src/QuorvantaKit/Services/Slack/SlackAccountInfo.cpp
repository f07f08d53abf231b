/*
 * Converts the account record to and from JSON and hashes the same three fields that its equality
 * compares.
 */
#include "Services/Slack/SlackAccountInfo.h"

#include "Models/RecordJSON.h"
#include "Support/JSONReader.h"

#include <QHashFunctions>

QJsonObject SlackAccountInfo::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("team"), team);
    RecordJSON::put(object, QStringLiteral("photoURL"), photoURL);
    return object;
}

SlackAccountInfo SlackAccountInfo::fromJSON(const JSONReader &reader)
{
    SlackAccountInfo info;
    info.name = reader.string(QStringLiteral("name"));
    info.team = reader.string(QStringLiteral("team"));
    info.photoURL = RecordJSON::optionalURL(reader, QStringLiteral("photoURL"));
    return info;
}

size_t qHash(const SlackAccountInfo &info, size_t seed) noexcept
{
    // An absent photo is hashed as an empty QUrl; the has_value flag tells it from a photo that is
    // present but empty.
    return qHashMulti(seed, info.name, info.team, info.photoURL.value_or(QUrl()), info.photoURL.has_value());
}
