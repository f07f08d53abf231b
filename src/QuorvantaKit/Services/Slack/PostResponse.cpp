/*
 * Reads the envelope, then channel and timestamp as independent optionals, so that either can be
 * missing without failing the decode.
 */
#include "Services/Slack/PostResponse.h"

#include "Support/JSONReader.h"

namespace Slack {

PostResponse PostResponse::fromJSON(const JSONReader &reader)
{
    PostResponse answer;
    answer.envelope = SlackEnvelope::fromJSON(reader);
    answer.channel = reader.optionalString(QStringLiteral("channel"));
    answer.ts = reader.optionalString(QStringLiteral("ts"));
    return answer;
}
} // namespace Slack
