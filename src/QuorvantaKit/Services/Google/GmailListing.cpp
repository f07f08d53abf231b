/*
 * Reads one page of message ids from JSON.
 */
#include "Services/Google/GmailListing.h"

#include "Support/JSONReader.h"

GmailListing GmailListing::fromJSON(const JSONReader &json)
{
    GmailListing list;
    // Both members are optional, so only this call insists that the answer is an object.
    json.toObject();
    if (const auto messages = json.optionalArray(QStringLiteral("messages"))) {
        list.messages.emplace();
        for (const auto &entry : *messages)
            list.messages->push_back(Ref{entry.string(QStringLiteral("id"))});
    }
    list.resultSizeEstimate = json.optionalInteger(QStringLiteral("resultSizeEstimate"));
    return list;
}
