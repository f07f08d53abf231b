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

    // The longest lifetime taken from an answer: a year.
    static constexpr qint64 maxLifetimeSeconds = 365 * 86400;

    bool operator==(const GoogleTokenResponse &) const = default;
    // "expires_in" is clamped to 0 ... maxLifetimeSeconds: a larger value
    // would make an expiry the stored credential cannot hold.
    static GoogleTokenResponse fromJSON(const JSONReader &reader);
};
