/*
 * Converts a found message to and from its JSON record and hashes all the fields that equality
 * compares.
 */
#include "Services/Slack/SlackMessage.h"

#include "Models/RecordJSON.h"
#include "Support/JSONReader.h"

#include <QHashFunctions>

QJsonObject SlackMessage::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("user"), user);
    object.insert(QStringLiteral("channel"), channel);
    // An absent date writes no key at all, which optionalDate reads back as unset.
    if (date)
        object.insert(QStringLiteral("date"), iso8601(*date));
    RecordJSON::put(object, QStringLiteral("permalink"), permalink);
    return object;
}

SlackMessage SlackMessage::fromJSON(const JSONReader &reader)
{
    SlackMessage message;
    message.id = reader.string(QStringLiteral("id"));
    message.text = reader.string(QStringLiteral("text"));
    message.user = reader.string(QStringLiteral("user"));
    message.channel = reader.string(QStringLiteral("channel"));
    message.date = reader.optionalDate(QStringLiteral("date"));
    message.permalink = RecordJSON::optionalURL(reader, QStringLiteral("permalink"));
    return message;
}

size_t qHash(const SlackMessage &message, size_t seed) noexcept
{
    // Equal instants compare equal in Qt whatever their time zone, and the milliseconds give them
    // one hash. An absent date counts as 0, like the epoch itself; the has_value flag below tells
    // the two apart.
    const qint64 when = message.date ? message.date->toMSecsSinceEpoch() : 0;
    return qHashMulti(seed, message.id, message.text, message.user, message.channel, when,
                      message.date.has_value(), message.permalink.value_or(QUrl()), message.permalink.has_value());
}
