/*
 * Decides what the agenda popup shows, with the current time passed in as a value. today() splits
 * the day first; todayEmptyKind() and upcomingFreeAfter() work on its result, and rows() turns a
 * list of meetings into rows with or without free time. The other functions stand alone and answer
 * for a day's brief or for opening a meeting. Use the same now for one display, or a meeting may
 * count as over in one answer and as running in another.
 */
#include "Presentation/AgendaLists.h"

#include "Presentation/MenuBarTitle.h"

#include <algorithm>

AgendaLists::Today AgendaLists::today(const std::vector<Meeting> &meetings,
                                      const std::vector<Meeting> &soonAfterMidnight, const QDateTime &now)
{
    Today out;
    std::vector<Meeting> candidates = meetings;
    candidates.insert(candidates.end(), soonAfterMidnight.begin(), soonAfterMidnight.end());
    // The hero is chosen from the joined list, while the loop below walks today's meetings alone.
    // A meeting from after midnight can thus be the hero without entering a list.
    const MenuBarTitle title = MenuBarTitle::resolve(candidates, now, heroHandoff);
    if (title.meetingValue()) {
        out.hero = *title.meetingValue();
        out.heroIsLive = title.isLive();
    }
    for (const Meeting &meeting : meetings) {
        if (meeting.isAllDay) {
            out.allDay.push_back(meeting);
            continue;
        }
        out.timed.push_back(meeting);
        // The end is exclusive: at 10:00 a meeting that ends at 10:00 is already earlier. The hero
        // is kept out of upcoming by its id, but stays in timed.
        if (meeting.end <= now)
            out.earlier.push_back(meeting);
        else if (!out.hero || out.hero->id != meeting.id)
            out.upcoming.push_back(meeting);
    }
    return out;
}

AgendaLists::Today AgendaLists::today(const AgendaSnapshot &agenda)
{
    return today(agenda.today, agenda.lookAhead, agenda.now);
}

QDateTime AgendaLists::upcomingFreeAfter(const Today &lists, const QDateTime &now)
{
    // At 9:50 with a hero ending at 10:30, free time counts from 10:30, so the hero's own time is
    // not offered as free.
    if (lists.hero && lists.hero->end > now)
        return lists.hero->end;
    return now;
}

EmptyAgendaKind AgendaLists::todayEmptyKind(const Today &lists, bool isRefreshing, bool todayLoadFailed,
                                            const QDateTime &day)
{
    // A refresh with timed meetings already loaded falls through to the later cases. With none
    // loaded, loading hides a failure until the refresh ends.
    if (lists.timed.empty() && isRefreshing)
        return EmptyAgendaKind::loading();
    if (todayLoadFailed)
        return EmptyAgendaKind::failed();
    if (!lists.earlier.empty())
        return EmptyAgendaKind::finished(day);
    return EmptyAgendaKind::free(tr("No meetings today"), day);
}

EmptyAgendaKind AgendaLists::otherDayEmptyKind(bool isLoadingDay, bool dayLoadFailed, const QString &freeTitle,
                                               const QDateTime &day)
{
    if (isLoadingDay)
        return EmptyAgendaKind::loading();
    if (dayLoadFailed)
        return EmptyAgendaKind::failed();
    return EmptyAgendaKind::free(freeTitle, day);
}

std::vector<AgendaItem> AgendaLists::rows(const std::vector<Meeting> &meetings, const Gaps &gaps)
{
    // Without gaps the meetings map one to one to rows, and gaps.after is ignored.
    if (!gaps.shown) {
        std::vector<AgendaItem> out;
        out.reserve(meetings.size());
        for (const Meeting &meeting : meetings)
            out.push_back(AgendaItem::meeting(meeting));
        return out;
    }
    return AgendaItem::timeline(meetings, gaps.after, minimumFreeGap);
}

std::vector<Meeting> AgendaLists::briefMeetings(const std::vector<Meeting> &dayList, const QDateTime &day,
                                                const QTimeZone &zone)
{
    const QDate date = day.toTimeZone(zone).date();
    std::vector<Meeting> out;
    // Both dates are taken in the same zone, since a start at 23:30 UTC belongs to the next day in
    // a zone two hours ahead.
    for (const Meeting &meeting : dayList)
        if (meeting.isAttended() && meeting.start.toTimeZone(zone).date() == date)
            out.push_back(meeting);
    return out;
}

bool AgendaLists::showsBriefCard(const QString &dayKey, const QSet<QString> &expandedDays, bool hasBrief,
                                 const QSet<QString> &generatingDays)
{
    return expandedDays.contains(dayKey) && (hasBrief || generatingDays.contains(dayKey));
}

QString AgendaLists::briefCardTitle(int dayOffset)
{
    if (dayOffset == 0)
        return tr("Your day");
    return dayOffset < 0 ? tr("Day recap") : tr("Day ahead");
}

bool AgendaLists::offersRegenerate(const std::vector<Meeting> &briefMeetings, bool hasKavriKey)
{
    return !briefMeetings.empty() && hasKavriKey;
}

AgendaLists::Opening AgendaLists::opening(const QString &id, OpenedFrom from, const AgendaSnapshot &agenda,
                                          const std::optional<QDateTime> &hitAt)
{
    Opening out;
    // Today's list is searched first, and the break keeps its copy when the shown day holds the
    // same id.
    for (const auto *list : {&agenda.today, &agenda.otherDay}) {
        const auto found =
            std::find_if(list->begin(), list->end(), [&id](const Meeting &meeting) { return meeting.id == id; });
        if (found != list->end()) {
            out.meeting = *found;
            break;
        }
    }
    switch (from) {
    case OpenedFrom::brief:
        // For an id the agenda does not hold, the default Opening goes back: nothing unfolds and
        // no note is started.
        if (!out.meeting)
            return out;
        out.expand = true;
        out.showEarlier = out.meeting->end <= agenda.now;
        out.generate = !agenda.detailsOf(id).prep && agenda.hasKavriKey;
        return out;
    case OpenedFrom::noteRequest:
        out.expand = true;
        out.showEarlier = out.meeting && out.meeting->end <= agenda.now;
        return out;
    case OpenedFrom::searchHit:
        out.expand = true;
        // The hit's own time is compared because the meeting may not be loaded yet. Without a
        // time, or on another day, "Earlier" is not opened.
        out.showEarlier = agenda.dayOffset == 0 && hitAt && *hitAt < agenda.now;
        return out;
    }
    return out;
}
