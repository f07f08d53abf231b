#pragma once

#include "Services/Slack/SlackEnvelope.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

namespace Slack {

// One page of "users.conversations": channels and the cursor of the next page.
struct ConversationsResponse {
    SlackEnvelope envelope;
    struct Channel {
        QString id;
        std::optional<QString> name;
        std::optional<bool> isPrivate;
    };
    struct Metadata {
        std::optional<QString> nextCursor;
    };
    std::optional<std::vector<Channel>> channels;
    std::optional<Metadata> responseMetadata;
    static ConversationsResponse fromJSON(const JSONReader &reader);
};

} // namespace Slack
