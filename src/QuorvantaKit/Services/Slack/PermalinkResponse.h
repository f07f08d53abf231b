/*
 * Pairs the envelope with a link that may be missing and is still unchecked text, not a URL.
 */
#pragma once

#include "Services/Slack/SlackEnvelope.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

namespace Slack {

// The answer of "chat.getPermalink".
struct PermalinkResponse {
    SlackEnvelope envelope;
    std::optional<QString> permalink;
    static PermalinkResponse fromJSON(const JSONReader &reader);
};

} // namespace Slack
