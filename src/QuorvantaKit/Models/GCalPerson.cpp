/*
 * Builds a person from three optional values, so an object without these keys gives one with
 * nothing set.
 */
#include "Models/GCalPerson.h"

#include "Support/JSONReader.h"

GCalPerson GCalPerson::fromJSON(const JSONReader &reader)
{
    GCalPerson person;
    person.email = reader.optionalString(QStringLiteral("email"));
    person.displayName = reader.optionalString(QStringLiteral("displayName"));
    person.isSelf = reader.optionalBool(QStringLiteral("self"));
    return person;
}
