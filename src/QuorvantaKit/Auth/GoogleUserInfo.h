#pragma once

#include <QString>

#include <optional>

class JSONReader;

// The JSON answer of Google's userinfo endpoint (only the member read).
struct GoogleUserInfo {
    std::optional<QString> email;
    static GoogleUserInfo fromJSON(const JSONReader &reader);
};
