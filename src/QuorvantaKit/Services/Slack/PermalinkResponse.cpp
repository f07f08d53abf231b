/*
 * Reads the shared envelope and the link text, which stays unset when the answer has no
 * "permalink".
 */
#include "Services/Slack/PermalinkResponse.h"

#include "Support/JSONReader.h"

namespace Slack {

PermalinkResponse PermalinkResponse::fromJSON(const JSONReader &reader)
{
    PermalinkResponse answer;
    answer.envelope = SlackEnvelope::fromJSON(reader);
    answer.permalink = reader.optionalString(QStringLiteral("permalink"));
    return answer;
}
} // namespace Slack
