#pragma once

#include "Services/Slack/SlackEnvelope.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

namespace Slack {

// The answer of "users.lookupByEmail".
struct LookupResponse {
    SlackEnvelope envelope;
    struct Profile {
        std::optional<QString> realName;
        std::optional<QString> displayName;
        std::optional<QString> image48;
    };
    struct User {
        QString id;
        std::optional<QString> name;
        std::optional<bool> deleted;
        std::optional<bool> isBot;
        std::optional<Profile> profile;
    };
    std::optional<User> user;
    static LookupResponse fromJSON(const JSONReader &reader);
};

} // namespace Slack
