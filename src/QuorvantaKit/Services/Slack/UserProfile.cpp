/*
 * Copies names and picture strings from a profile object into optional fields, each read
 * independently, with no fallback from one picture size to another.
 */
#include "Services/Slack/UserProfile.h"

#include "Support/JSONReader.h"

namespace Slack {

UserProfile UserProfile::fromJSON(const JSONReader &profile)
{
    UserProfile p;
    p.realName = profile.optionalString(QStringLiteral("real_name"));
    p.displayName = profile.optionalString(QStringLiteral("display_name"));
    p.image48 = profile.optionalString(QStringLiteral("image_48"));
    p.image72 = profile.optionalString(QStringLiteral("image_72"));
    p.image192 = profile.optionalString(QStringLiteral("image_192"));
    return p;
}

} // namespace Slack
