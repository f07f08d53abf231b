/*
 * Decodes the envelope and the optional channel object; once that object is present, its "id" is
 * required, not optional.
 */
#include "Services/Slack/OpenResponse.h"

#include "Support/JSONReader.h"

namespace Slack {

OpenResponse OpenResponse::fromJSON(const JSONReader &reader)
{
    OpenResponse answer;
    answer.envelope = SlackEnvelope::fromJSON(reader);
    if (const auto channel = reader.optional(QStringLiteral("channel")))
        answer.channel = Channel{channel->string(QStringLiteral("id"))};
    return answer;
}
} // namespace Slack
