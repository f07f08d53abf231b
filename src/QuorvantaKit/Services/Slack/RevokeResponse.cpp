/*
 * Wraps the decoded envelope alone, since no other member is read.
 */
#include "Services/Slack/RevokeResponse.h"

#include "Support/JSONReader.h"

namespace Slack {

RevokeResponse RevokeResponse::fromJSON(const JSONReader &reader)
{
    return RevokeResponse{SlackEnvelope::fromJSON(reader)};
}
} // namespace Slack
