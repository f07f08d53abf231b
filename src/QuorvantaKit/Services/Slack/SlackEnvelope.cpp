/*
 * Reads both members; a missing "ok" fails the decode, a missing "error" does not.
 */
#include "Services/Slack/SlackEnvelope.h"

#include "Support/JSONReader.h"

SlackEnvelope SlackEnvelope::fromJSON(const JSONReader &reader)
{
    return SlackEnvelope{reader.boolean(QStringLiteral("ok")), reader.optionalString(QStringLiteral("error"))};
}
