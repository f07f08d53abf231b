#pragma once

#include "Services/Slack/SlackEnvelope.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

namespace Slack {

// The answer of "conversations.open": the direct-message conversation.
struct OpenResponse {
    SlackEnvelope envelope;
    struct Channel {
        QString id;
    };
    std::optional<Channel> channel;
    static OpenResponse fromJSON(const JSONReader &reader);
};

} // namespace Slack
