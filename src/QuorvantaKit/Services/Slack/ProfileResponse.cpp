/*
 * Decodes the envelope and hands a nested "profile" object, when there is one, to UserProfile;
 * otherwise the field stays unset.
 */
#include "Services/Slack/ProfileResponse.h"

#include "Support/JSONReader.h"

namespace Slack {

ProfileResponse ProfileResponse::fromJSON(const JSONReader &reader)
{
    ProfileResponse answer;
    answer.envelope = SlackEnvelope::fromJSON(reader);
    if (const auto profile = reader.optional(QStringLiteral("profile")))
        answer.profile = UserProfile::fromJSON(*profile);
    return answer;
}
} // namespace Slack
