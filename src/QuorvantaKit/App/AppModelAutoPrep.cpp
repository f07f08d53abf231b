/*
 * Starts prep generation automatically for meetings inside the auto-prep window, for booked
 * retries that have come due and for a meeting handed in as next up. The paths end in generatePrep
 * with the same flags. The first and last share m_autoPrepAttempted, so a meeting's alert key
 * found there is not started again by either. Retries pass that set by and rest on two structures
 * that must agree by key: m_autoPrepRetries and m_prepRetryMeetings.
 */
#include "App/AppModel.h"

#include "Support/Log.h"

// Automatic prep notes for meetings that start soon, and their retries.

void AppModel::autoPrepIfNeeded(const QDateTime &now)
{
    // Without the AI service or an account nothing starts; booked retries wait.
    if (!m_hasKavriKey || !m_isGoogleSignedIn)
        return;

    // Copies are gathered first, so generatePrep does not run while the meeting lists are being
    // walked.
    std::vector<Meeting> soon;
    const auto consider = [&](const std::vector<Meeting> &meetings) {
        for (const auto &meeting : meetings) {
            if (meeting.isAllDay || m_prep.contains(meeting.id))
                continue;
            // A lead of 0 is already too late: at 09:00:00.000 a 09:00 meeting is skipped.
            const qint64 lead = now.msecsTo(meeting.start);
            if (lead <= 0 || lead > autoPrepWindowSeconds * 1000)
                continue;
            soon.push_back(meeting);
        }
    };
    consider(m_meetings);
    consider(m_soonAfterMidnight);
    for (const auto &meeting : soon) {
        const QString key = meeting.alertKey();
        if (m_autoPrepAttempted.contains(key))
            continue;
        m_autoPrepAttempted.insert(key);
        generatePrep(meeting, false, false, true);
    }

    for (const auto &meeting : takePrepRetries(now)) {
        Log::shared().write(Log::Level::info, Log::Category::prep, QStringLiteral("auto.retry"), std::nullopt,
                            {{QStringLiteral("meeting"), Log::ref(meeting.id)}});
        generatePrep(meeting, false, false, true);
    }
}

std::vector<Meeting> AppModel::takePrepRetries(const QDateTime &now)
{
    std::vector<Meeting> kept;
    for (const auto &key : m_autoPrepRetries.takeDue(now)) {
        const auto booked = m_prepRetryMeetings.find(key);
        if (booked == m_prepRetryMeetings.end())
            continue;
        const Meeting meeting = booked->second;
        // Erased before it is judged, so a retry that is no longer wanted is dropped as well.
        m_prepRetryMeetings.erase(booked);
        const auto state = m_prep.constFind(meeting.id);
        const auto seen = m_prepVersions.constFind(meeting.id);
        // Still worth retrying if the meeting lies ahead, its prep still stands as failed, and no
        // other version of it has been recorded since.
        const bool wanted = meeting.start > now && state != m_prep.cend() && state->isFailed() &&
                            (seen == m_prepVersions.cend() || *seen == prepVersionTag(meeting));
        if (wanted)
            kept.push_back(meeting);
    }
    return kept;
}

void AppModel::resetPrepRetries(const std::optional<QDateTime> &keepingAfter)
{
    if (!keepingAfter)
        m_prepRetryMeetings.clear();
    else
        std::erase_if(m_prepRetryMeetings, [&](const auto &entry) { return !(entry.second.start > *keepingAfter); });
    QSet<QString> keys;
    for (const auto &[key, meeting] : m_prepRetryMeetings)
        keys.insert(key);
    m_autoPrepRetries.reset(keys);
}

void AppModel::bringPrepRetriesForward(const QDateTime &now)
{
    m_autoPrepRetries.bringForward(now);
}

void AppModel::prepareNextUp(const Meeting &meeting)
{
    const QString key = meeting.alertKey();
    // No window applies here, and a meeting under way still counts until it ends; one begun ten
    // minutes ago logs a lead of -10.
    if (m_prep.contains(meeting.id) || !m_hasKavriKey || !m_isGoogleSignedIn || m_autoPrepAttempted.contains(key) ||
        !meeting.isAttended() || !(meeting.end > m_now))
        return;
    m_autoPrepAttempted.insert(key);
    Log::shared().write(Log::Level::info, Log::Category::prep, QStringLiteral("auto.next_up"), std::nullopt,
                        {{QStringLiteral("meeting"), Log::ref(meeting.id)},
                         {QStringLiteral("lead_min"), m_now.secsTo(meeting.start) / 60}});
    generatePrep(meeting, false, false, true);
}
