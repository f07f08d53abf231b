#include "Models/GCalAttendee.h"

#include "Support/JSONReader.h"

GCalAttendee GCalAttendee::fromJSON(const JSONReader &reader)
{
    // Read in the key order email, displayName, responseStatus, resource,
    // organizer, self: the first bad value is the one reported.
    GCalAttendee attendee;
    attendee.email = reader.optionalString(QStringLiteral("email"));
    attendee.displayName = reader.optionalString(QStringLiteral("displayName"));
    attendee.responseStatus = reader.optionalString(QStringLiteral("responseStatus"));
    attendee.resource = reader.optionalBool(QStringLiteral("resource"));
    attendee.organizer = reader.optionalBool(QStringLiteral("organizer"));
    attendee.isSelf = reader.optionalBool(QStringLiteral("self"));
    return attendee;
}
