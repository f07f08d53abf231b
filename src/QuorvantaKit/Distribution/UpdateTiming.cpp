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

} // namespace UpdateTiming
