#pragma once

#include "Services/Slack/SlackEnvelope.h"

#include <QString>

#include <optional>
#include <vector>

class JSONReader;

namespace Slack {

// The answer of "auth.test": the token owner's workspace, name and id.
struct AuthTest {
    SlackEnvelope envelope;
    std::optional<QString> team;
    std::optional<QString> user;
    std::optional<QString> userID;
    static AuthTest fromJSON(const JSONReader &reader);
};

} // namespace Slack
