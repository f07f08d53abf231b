/*
 * Maps the token endpoint's snake_case keys to fields; only the access token is required.
 */
#include "Auth/GoogleTokenResponse.h"

#include "Support/JSONReader.h"

#include <algorithm>

GoogleTokenResponse GoogleTokenResponse::fromJSON(const JSONReader &reader)
{
    GoogleTokenResponse response;
    response.accessToken = reader.string(QStringLiteral("access_token"));
    response.expiresIn = reader.optionalInteger(QStringLiteral("expires_in"));
    // An absent lifetime stays absent instead of becoming 0. A given one is bounded: -5 becomes 0
    // and 40000000 becomes 31536000.
    if (response.expiresIn)
        response.expiresIn = std::clamp<qint64>(*response.expiresIn, 0, maxLifetimeSeconds);
    response.refreshToken = reader.optionalString(QStringLiteral("refresh_token"));
    response.scope = reader.optionalString(QStringLiteral("scope"));
    response.idToken = reader.optionalString(QStringLiteral("id_token"));
    return response;
}
