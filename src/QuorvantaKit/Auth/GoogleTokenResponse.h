#pragma once

#include <QString>

#include <optional>

class JSONReader;

// The JSON answer of Google's token endpoint.
struct GoogleTokenResponse {
    QString accessToken;
    std::optional<qint64> expiresIn;
    std::optional<QString> refreshToken;
    std::optional<QString> scope;
    std::optional<QString> idToken;

    bool operator==(const GoogleTokenResponse &) const = default;
    static GoogleTokenResponse fromJSON(const JSONReader &reader);
};
