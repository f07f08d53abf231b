/*
 * Picks the optional e-mail address out of a userinfo answer.
 */
#include "Auth/GoogleUserInfo.h"

#include "Support/JSONReader.h"

GoogleUserInfo GoogleUserInfo::fromJSON(const JSONReader &reader)
{
    return GoogleUserInfo{reader.optionalString(QStringLiteral("email"))};
}
