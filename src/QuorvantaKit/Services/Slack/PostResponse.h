#pragma once

#include "Services/Slack/SlackEnvelope.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

namespace Slack {

// The answer of "chat.postMessage": where the message went and its timestamp.
struct PostResponse {
    SlackEnvelope envelope;
    std::optional<QString> channel;
    std::optional<QString> ts;
    static PostResponse fromJSON(const JSONReader &reader);
};

} // namespace Slack
