/*
 * Builds one page of events, in the order sent, through GCalEvent::fromJSON; a missing "items"
 * stays distinct from an empty one, and the page token is optional.
 */
#include "Models/GCalEventList.h"

#include "Support/JSONReader.h"

GCalEventList GCalEventList::fromJSON(const JSONReader &reader)
{
    GCalEventList list;
    if (auto items = reader.optionalArray(QStringLiteral("items"))) {
        std::vector<GCalEvent> events;
        events.reserve(items->size());
        for (const JSONReader &item : *items)
            events.push_back(GCalEvent::fromJSON(item));
        list.items = std::move(events);
    }
    list.nextPageToken = reader.optionalString(QStringLiteral("nextPageToken"));
    return list;
}
