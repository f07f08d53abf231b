#include "Auth/GoogleTokenResponse.h"

#include "Support/JSONReader.h"

GoogleTokenResponse GoogleTokenResponse::fromJSON(const JSONReader &reader)
{
    GoogleTokenResponse response;
    response.accessToken = reader.string(QStringLiteral("access_token"));
    response.expiresIn = reader.optionalInteger(QStringLiteral("expires_in"));
    response.refreshToken = reader.optionalString(QStringLiteral("refresh_token"));
    response.scope = reader.optionalString(QStringLiteral("scope"));
    response.idToken = reader.optionalString(QStringLiteral("id_token"));
    return response;
}
