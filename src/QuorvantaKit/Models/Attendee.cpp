/*
 * Converts an attendee to and from a JSON object and hashes it for Qt containers. Writer and
 * reader use the same key texts, so a key changed in one must change in the other or saved records
 * stop reading back.
 */
#include "Models/Attendee.h"

#include "Models/RecordJSON.h"
#include "Support/JSONReader.h"

#include <QHashFunctions>

QJsonObject Attendee::toJSON() const
{
    QJsonObject object;
    // The address and the three flags are written even when empty or false, because fromJSON
    // requires them.
    object.insert(QStringLiteral("email"), email);
    RecordJSON::put(object, QStringLiteral("name"), name);
    RecordJSON::put(object, QStringLiteral("response"), response);
    object.insert(QStringLiteral("isSelf"), isSelf);
    object.insert(QStringLiteral("isResource"), isResource);
    object.insert(QStringLiteral("isOrganizer"), isOrganizer);
    RecordJSON::put(object, QStringLiteral("photoURL"), photoURL);
    return object;
}

Attendee Attendee::fromJSON(const JSONReader &reader)
{
    Attendee attendee;
    attendee.email = reader.string(QStringLiteral("email"));
    attendee.name = reader.optionalString(QStringLiteral("name"));
    attendee.response = reader.optionalString(QStringLiteral("response"));
    attendee.isSelf = reader.boolean(QStringLiteral("isSelf"));
    attendee.isResource = reader.boolean(QStringLiteral("isResource"));
    attendee.isOrganizer = reader.boolean(QStringLiteral("isOrganizer"));
    attendee.photoURL = RecordJSON::optionalURL(reader, QStringLiteral("photoURL"));
    return attendee;
}

size_t qHash(const Attendee &attendee, size_t seed) noexcept
{
    // Each optional field adds its has_value flag, so an absent name and the name "" hash
    // differently, just as operator== keeps them apart.
    return qHashMulti(seed, attendee.email, attendee.name.value_or(QString()), attendee.name.has_value(),
                      attendee.response.value_or(QString()), attendee.response.has_value(), attendee.isSelf,
                      attendee.isResource, attendee.isOrganizer, attendee.photoURL.value_or(QUrl()),
                      attendee.photoURL.has_value());
}
