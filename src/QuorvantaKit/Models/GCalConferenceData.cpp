/*
 * Builds the conference from JSON, keeping the entry points in the order sent, since
 * MeetingLinkDetector::joinURL picks the first "video" one.
 */
#include "Models/GCalConferenceData.h"

#include "Support/JSONReader.h"

GCalConferenceData::EntryPoint GCalConferenceData::EntryPoint::fromJSON(const JSONReader &reader)
{
    EntryPoint entry;
    // Both fields are optional, so an entry with neither still takes its place in the vector.
    entry.entryPointType = reader.optionalString(QStringLiteral("entryPointType"));
    entry.uri = reader.optionalString(QStringLiteral("uri"));
    return entry;
}

GCalConferenceData GCalConferenceData::fromJSON(const JSONReader &reader)
{
    GCalConferenceData data;
    if (auto items = reader.optionalArray(QStringLiteral("entryPoints"))) {
        std::vector<EntryPoint> entries;
        entries.reserve(items->size());
        for (const JSONReader &item : *items)
            entries.push_back(EntryPoint::fromJSON(item));
        data.entryPoints = std::move(entries);
    }
    return data;
}
