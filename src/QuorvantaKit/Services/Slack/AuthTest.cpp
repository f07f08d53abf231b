/*
 * Builds the answer from a single JSON object, reading the shared envelope and the three identity
 * fields side by side from the same level.
 */
#include "Services/Slack/AuthTest.h"

#include "Support/JSONReader.h"

namespace Slack {

AuthTest AuthTest::fromJSON(const JSONReader &reader)
{
    AuthTest answer;
    answer.envelope = SlackEnvelope::fromJSON(reader);
    answer.team = reader.optionalString(QStringLiteral("team"));
    answer.user = reader.optionalString(QStringLiteral("user"));
    answer.userID = reader.optionalString(QStringLiteral("user_id"));
    return answer;
}
} // namespace Slack
