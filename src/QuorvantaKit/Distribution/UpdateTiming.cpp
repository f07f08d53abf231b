/*
 * Converts restart blockers to their logged text and back, using one switch as the table for both
 * directions.
 */
#include "Distribution/UpdateTiming.h"

namespace UpdateTiming {

QString rawValue(Blocker blocker)
{
    switch (blocker) {
    case Blocker::meeting:
        return QStringLiteral("meeting");
    case Blocker::notIdle:
        return QStringLiteral("not_idle");
    case Blocker::popoverOpen:
        return QStringLiteral("popover_open");
    case Blocker::busy:
        return QStringLiteral("busy");
    }
    return {};
}

std::optional<Blocker> fromRawValue(const QString &raw)
{
    // A new blocker must join this list as well as the switch, or its text is not recognised.
    for (Blocker blocker : {Blocker::meeting, Blocker::notIdle, Blocker::popoverOpen, Blocker::busy})
        if (rawValue(blocker) == raw)
            return blocker;
    return std::nullopt;
}

} // namespace UpdateTiming
