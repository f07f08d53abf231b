/*
 * Builds group destinations, converts kinds to and from their logged names, and hashes
 * destinations consistently with their equality.
 */
#include "Services/Slack/SlackShareDestination.h"

#include <QHashFunctions>
#include <QStringList>

namespace SlackShare {

Destination Destination::group(const std::vector<Destination> &people)
{
    // Ids U1 and U2 named Ann and Bo become the id "U1,U2" and the name "Ann, Bo"; an empty list
    // gives a group with both strings empty.
    QStringList ids;
    QStringList names;
    for (const auto &person : people) {
        ids << person.id;
        names << person.name;
    }
    return Destination{ids.join(QLatin1Char(',')), names.join(QStringLiteral(", ")), Kind::group, std::nullopt};
}

QString Destination::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::me:
        return QStringLiteral("me");
    case Kind::person:
        return QStringLiteral("person");
    case Kind::group:
        return QStringLiteral("group");
    case Kind::channel:
        return QStringLiteral("channel");
    case Kind::privateChannel:
        return QStringLiteral("private_channel");
    }
    return {};
}

std::optional<Destination::Kind> Destination::kindFromRaw(const QString &raw)
{
    // Searching through rawValue keeps a single table of names, but a new kind must also join this
    // list or its name is never parsed back.
    for (Kind kind : {Kind::me, Kind::person, Kind::group, Kind::channel, Kind::privateChannel})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

size_t qHash(const Destination &destination, size_t seed) noexcept
{
    // The has_value flag keeps a missing avatar distinct from a present but empty QUrl, as
    // operator== does.
    return qHashMulti(seed, destination.id, destination.name, static_cast<int>(destination.kind),
                      destination.avatar.value_or(QUrl()), destination.avatar.has_value());
}

} // namespace SlackShare
