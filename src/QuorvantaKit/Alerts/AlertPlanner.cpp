/*
 * Picks the open meetings that have just begun. It keeps no state: a returned meeting comes back
 * on the next call within the window unless the caller adds its key to `nudged`.
 */
#include "Alerts/AlertPlanner.h"

namespace AlertPlanner {

std::vector<Meeting> startNudges(const std::vector<Meeting> &open, const QDateTime &now, const QSet<QString> &nudged,
                                 double windowSeconds)
{
    std::vector<Meeting> result;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const auto windowMs = static_cast<qint64>(windowSeconds * 1000.0);
    for (const Meeting &meeting : open) {
        const qint64 startMs = meeting.start.toMSecsSinceEpoch();
        // With a 60 s window, a 10:00:00 start matches up to 10:00:59.999.
        if (nowMs >= startMs && nowMs < startMs + windowMs && !nudged.contains(meeting.alertKey()))
            result.push_back(meeting);
    }
    return result;
}

} // namespace AlertPlanner
