/*
 * Builds one event from a JSON object, passing nested objects and attendee elements to the
 * fromJSON of their own types. Scalars are copied without interpretation. The read order decides
 * which of several bad values is met first.
 */
#include "Models/GCalEvent.h"

#include "Support/JSONReader.h"

GCalEvent GCalEvent::fromJSON(const JSONReader &reader)
{
    GCalEvent event;
    // The one required field of an event; the others may be missing, as a bare id is enough to
    // build one.
    event.id = reader.string(QStringLiteral("id"));
    event.status = reader.optionalString(QStringLiteral("status"));
    event.summary = reader.optionalString(QStringLiteral("summary"));
    event.description = reader.optionalString(QStringLiteral("description"));
    event.location = reader.optionalString(QStringLiteral("location"));
    event.htmlLink = reader.optionalString(QStringLiteral("htmlLink"));
    event.hangoutLink = reader.optionalString(QStringLiteral("hangoutLink"));
    event.iCalUID = reader.optionalString(QStringLiteral("iCalUID"));
    event.updated = reader.optionalString(QStringLiteral("updated"));
    event.eventType = reader.optionalString(QStringLiteral("eventType"));
    // optional() yields a reader placed on the nested object, so GCalTime looks up its keys inside
    // "start" and not in the event.
    if (auto value = reader.optional(QStringLiteral("start")))
        event.start = GCalTime::fromJSON(*value);
    if (auto value = reader.optional(QStringLiteral("end")))
        event.end = GCalTime::fromJSON(*value);
    // No "attendees" key leaves the field unset; an empty array sets it to an empty vector.
    if (auto items = reader.optionalArray(QStringLiteral("attendees"))) {
        std::vector<GCalAttendee> attendees;
        attendees.reserve(items->size());
        for (const JSONReader &item : *items)
            attendees.push_back(GCalAttendee::fromJSON(item));
        event.attendees = std::move(attendees);
    }
    if (auto value = reader.optional(QStringLiteral("organizer")))
        event.organizer = GCalPerson::fromJSON(*value);
    if (auto value = reader.optional(QStringLiteral("conferenceData")))
        event.conferenceData = GCalConferenceData::fromJSON(*value);
    event.recurringEventId = reader.optionalString(QStringLiteral("recurringEventId"));
    return event;
}
