#pragma once

#include "Services/Slack/SlackEnvelope.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

namespace Slack {

// The answer of "auth.revoke": the envelope only.
struct RevokeResponse {
    SlackEnvelope envelope;

    static RevokeResponse fromJSON(const JSONReader &reader);
};

} // namespace Slack
