#pragma once

#include "Services/Slack/SlackEnvelope.h"
#include "Services/Slack/UserProfile.h"

#include <optional>

class JSONReader;

namespace Slack {

// The answer of "users.profile.get": the names and pictures of one user.
struct ProfileResponse {
    SlackEnvelope envelope;
    std::optional<UserProfile> profile;
    static ProfileResponse fromJSON(const JSONReader &reader);
};

} // namespace Slack
