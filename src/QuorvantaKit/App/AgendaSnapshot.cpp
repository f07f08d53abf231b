/*
 * Looks up meetings and their details within one snapshot, and compares two snapshots by indexing
 * both by meeting id and joining in the details.
 */
#include "App/AgendaSnapshot.h"

#include <QHash>

namespace {

// The pointers lead into the snapshot's lists, so the map must not outlive them. An id in several
// lists keeps the last entry, while meeting() returns the first.
QHash<QString, const Meeting *> byID(const AgendaSnapshot &snapshot)
{
    QHash<QString, const Meeting *> out;
    for (const auto *list : {&snapshot.today, &snapshot.otherDay, &snapshot.lookAhead})
        for (const Meeting &meeting : *list)
            out.insert(meeting.id, &meeting);
    return out;
}

} // namespace

std::vector<Meeting> AgendaSnapshot::todayAndLookAhead() const
{
    std::vector<Meeting> out;
    out.reserve(today.size() + lookAhead.size());
    out.insert(out.end(), today.begin(), today.end());
    out.insert(out.end(), lookAhead.begin(), lookAhead.end());
    return out;
}

const MeetingDetails &AgendaSnapshot::detailsOf(const QString &meetingID) const
{
    // Static because the caller gets a reference, which must stay valid for an id without details.
    static const MeetingDetails none;
    const auto found = details.find(meetingID);
    return found == details.end() ? none : found->second;
}

std::optional<Meeting> AgendaSnapshot::meeting(const QString &meetingID) const
{
    for (const auto *list : {&today, &otherDay, &lookAhead})
        for (const Meeting &candidate : *list)
            if (candidate.id == meetingID)
                return candidate;
    return std::nullopt;
}

QSet<QString> AgendaSnapshot::changedMeetings(const AgendaSnapshot &before, const AgendaSnapshot &after)
{
    const QHash<QString, const Meeting *> was = byID(before);
    const QHash<QString, const Meeting *> is = byID(after);
    QSet<QString> changed;
    // Finds changed and removed ids; the next loop adds new ones. From A, B to B, C with B
    // unchanged, the result is A and C.
    for (auto it = was.cbegin(); it != was.cend(); ++it) {
        const auto now = is.constFind(it.key());
        if (now == is.cend() || !(**now == *it.value()) || !(before.detailsOf(it.key()) == after.detailsOf(it.key())))
            changed.insert(it.key());
    }
    for (auto it = is.cbegin(); it != is.cend(); ++it)
        if (!was.contains(it.key()))
            changed.insert(it.key());
    return changed;
}
