/*
 * Mirrors the nesting of the answer, with an optional wherever a member may be missing.
 */
#pragma once

#include "Services/Slack/SlackEnvelope.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

namespace Slack {

// The answer of "search.messages": the matches of one search, newest first.
struct SearchResponse {
    SlackEnvelope envelope;
    // The flags are optional so that a missing one can be told from false. SlackService::isPublic
    // reads a missing flag as false, so a match without isChannel is left out.
    struct Channel {
        std::optional<QString> name;
        std::optional<bool> isChannel;
        std::optional<bool> isPrivate;
        std::optional<bool> isIM;
        std::optional<bool> isMPIM;
        std::optional<bool> isGroup;
    };
    struct Match {
        std::optional<QString> iid;
        std::optional<QString> text;
        std::optional<QString> user;
        std::optional<QString> username;
        std::optional<QString> ts;
        std::optional<QString> permalink;
        std::optional<Channel> channel;
    };
    struct Messages {
        std::optional<std::vector<Match>> matches;
    };
    std::optional<Messages> messages;
    static SearchResponse fromJSON(const JSONReader &reader);
};

} // namespace Slack
