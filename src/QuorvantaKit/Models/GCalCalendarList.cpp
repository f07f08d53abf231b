/*
 * Builds the calendar list from JSON, handing each element of "items" to Entry::fromJSON, where
 * the id is the one required value.
 */
#include "Models/GCalCalendarList.h"

#include "Support/JSONReader.h"

GCalCalendarList::Entry GCalCalendarList::Entry::fromJSON(const JSONReader &reader)
{
    Entry entry;
    entry.id = reader.string(QStringLiteral("id"));
    entry.primary = reader.optionalBool(QStringLiteral("primary"));
    entry.selected = reader.optionalBool(QStringLiteral("selected"));
    entry.hidden = reader.optionalBool(QStringLiteral("hidden"));
    entry.accessRole = reader.optionalString(QStringLiteral("accessRole"));
    return entry;
}

GCalCalendarList GCalCalendarList::fromJSON(const JSONReader &reader)
{
    GCalCalendarList list;
    // A missing "items" leaves the optional unset, while an empty array gives a set optional
    // holding no entries; operator== tells the two apart.
    if (auto items = reader.optionalArray(QStringLiteral("items"))) {
        std::vector<Entry> entries;
        entries.reserve(items->size());
        for (const JSONReader &item : *items)
            entries.push_back(Entry::fromJSON(item));
        list.items = std::move(entries);
    }
    return list;
}
