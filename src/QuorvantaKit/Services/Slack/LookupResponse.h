/*
 * Holds the result of looking up one user: the envelope is always present, while the user, and
 * within it the profile, may each be none.
 */
#pragma once

#include "Services/Slack/SlackEnvelope.h"
#include "Services/Slack/UserProfile.h"

#include <QString>

#include <optional>

class JSONReader;

namespace Slack {

// The answer of "users.lookupByEmail".
struct LookupResponse {
    SlackEnvelope envelope;
    struct User {
        QString id;
        std::optional<QString> name;
        std::optional<bool> deleted;
        std::optional<bool> isBot;
        std::optional<UserProfile> profile;
    };
    std::optional<User> user;
    static LookupResponse fromJSON(const JSONReader &reader);
};

} // namespace Slack
