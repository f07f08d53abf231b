/*
 * Works from a snapshot and flags passed in by the caller and reads no clock or desktop state
 * itself.
 */
#include "App/RestartBlocker.h"

namespace RestartBlocker {

std::optional<UpdateTiming::Blocker> decide(const State &state)
{
    for (const Meeting &meeting : state.meetings) {
        if (!meeting.isAttended())
            continue;
        // The lead edge is inclusive and the end exclusive: for a meeting from 10:00 to 10:30,
        // 09:45:00 blocks and 10:30:00 does not.
        if (meeting.start.addSecs(-meetingLeadSeconds) <= state.now && state.now < meeting.end)
            return UpdateTiming::Blocker::meeting;
    }
    if (state.popoverShown)
        return UpdateTiming::Blocker::popoverOpen;
    if (state.busy)
        return UpdateTiming::Blocker::busy;
    // Exactly 120 s without input no longer blocks.
    if (state.idle && *state.idle < idleSeconds)
        return UpdateTiming::Blocker::notIdle;
    return std::nullopt;
}

bool isBusy(const QMap<QString, PrepState> &prep, const QSet<QString> &briefGeneratingDays, const QString &todayKey,
            bool searchAnswerLoading)
{
    for (const PrepState &state : prep) {
        if (state.isLoading())
            return true;
    }
    return briefGeneratingDays.contains(todayKey) || searchAnswerLoading;
}

} // namespace RestartBlocker
