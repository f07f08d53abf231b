/*
 * Turns one page of the channel listing into typed values, with the envelope read from the same
 * object as the list and the cursor taken from a nested one.
 */
#include "Services/Slack/ConversationsResponse.h"

#include "Support/JSONReader.h"

namespace Slack {

ConversationsResponse ConversationsResponse::fromJSON(const JSONReader &reader)
{
    ConversationsResponse answer;
    answer.envelope = SlackEnvelope::fromJSON(reader);
    // An empty array still sets the field, to an empty list, which keeps it distinct from an
    // answer without channels.
    if (const auto channels = reader.optionalArray(QStringLiteral("channels"))) {
        std::vector<Channel> list;
        list.reserve(channels->size());
        for (const auto &item : *channels)
            list.push_back(Channel{item.string(QStringLiteral("id")), item.optionalString(QStringLiteral("name")),
                                   item.optionalBool(QStringLiteral("is_private"))});
        answer.channels = std::move(list);
    }
    if (const auto metadata = reader.optional(QStringLiteral("response_metadata")))
        answer.responseMetadata = Metadata{metadata->optionalString(QStringLiteral("next_cursor"))};
    return answer;
}
} // namespace Slack
