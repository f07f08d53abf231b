#pragma once

#include "Services/Slack/SlackEnvelope.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

namespace Slack {

// The answer of "users.profile.get": the names and pictures of one user.
struct ProfileResponse {
    SlackEnvelope envelope;
    struct Profile {
        std::optional<QString> realName;
        std::optional<QString> displayName;
        std::optional<QString> image72;
        std::optional<QString> image192;
    };
    std::optional<Profile> profile;
    static ProfileResponse fromJSON(const JSONReader &reader);
};

} // namespace Slack
