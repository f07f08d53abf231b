/*
 * Gives each quiet reason its fixed name for the log; a value outside the enum gives a null
 * string.
 */
#include "Alerts/QuietReason.h"

QString rawValue(QuietReason reason)
{
    switch (reason) {
    case QuietReason::focus:
        return QStringLiteral("focus");
    case QuietReason::screenLocked:
        return QStringLiteral("screenLocked");
    case QuietReason::displayAsleep:
        return QStringLiteral("displayAsleep");
    }
    return {};
}
