#include "Services/Slack/ProfileResponse.h"

#include "Support/JSONReader.h"

namespace Slack {

ProfileResponse ProfileResponse::fromJSON(const JSONReader &reader)
{
    ProfileResponse answer;
    answer.envelope = SlackEnvelope::fromJSON(reader);
    if (const auto profile = reader.optional(QStringLiteral("profile"))) {
        Profile p;
        p.realName = profile->optionalString(QStringLiteral("real_name"));
        p.displayName = profile->optionalString(QStringLiteral("display_name"));
        p.image72 = profile->optionalString(QStringLiteral("image_72"));
        p.image192 = profile->optionalString(QStringLiteral("image_192"));
        answer.profile = p;
    }
    return answer;
}
} // namespace Slack
