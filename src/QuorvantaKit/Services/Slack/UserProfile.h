#pragma once

#include <QString>

#include <optional>

class JSONReader;

namespace Slack {

// A user's "profile" object, as "users.profile.get" and "users.lookupByEmail"
// both answer it: the names and the pictures in the sizes we show.
struct UserProfile {
    std::optional<QString> realName;
    std::optional<QString> displayName;
    std::optional<QString> image48;
    std::optional<QString> image72;
    std::optional<QString> image192;
    static UserProfile fromJSON(const JSONReader &profile);
};

} // namespace Slack
