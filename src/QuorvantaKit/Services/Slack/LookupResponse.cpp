/*
 * Reads the envelope from the top level of the answer and the user from a nested object, whose own
 * nested profile is handed to UserProfile.
 */
#include "Services/Slack/LookupResponse.h"

#include "Support/JSONReader.h"

namespace Slack {

LookupResponse LookupResponse::fromJSON(const JSONReader &reader)
{
    LookupResponse answer;
    answer.envelope = SlackEnvelope::fromJSON(reader);
    // Without a user object the field stays none, so callers must test it before use.
    if (const auto user = reader.optional(QStringLiteral("user"))) {
        User u;
        u.id = user->string(QStringLiteral("id"));
        u.name = user->optionalString(QStringLiteral("name"));
        u.deleted = user->optionalBool(QStringLiteral("deleted"));
        u.isBot = user->optionalBool(QStringLiteral("is_bot"));
        if (const auto profile = user->optional(QStringLiteral("profile")))
            u.profile = UserProfile::fromJSON(*profile);
        answer.user = std::move(u);
    }
    return answer;
}
} // namespace Slack
