/*
 * Sorts due meetings by the quiet reason and keeps no state; recording the outcome is left to the
 * caller.
 */
#include "Alerts/AlertGate.h"

namespace AlertGate {

Split split(const std::vector<Meeting> &due, std::optional<QuietReason> quiet, const QSet<QString> &alreadyNotified)
{
    Split result;
    if (!quiet) {
        result.ring = due;
        return result;
    }
    // Empty lists leave the meetings due for later.
    if (*quiet != QuietReason::focus)
        return result;
    for (const Meeting &meeting : due)
        if (!alreadyNotified.contains(meeting.alertKey()))
            result.silentNotify.push_back(meeting);
    return result;
}

} // namespace AlertGate
