#pragma once

#include "App/AgendaSnapshot.h"
#include "App/PrepState.h"
#include "Models/AgendaItem.h"
#include "Models/Meeting.h"
#include "Presentation/EmptyAgendaKind.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

// The decisions of the popup's agenda as plain functions of the model's
// published values: how today's meetings split into the hero, "Rest of today"
// and "Earlier", which empty panel stands in for the hero, which rows a list
// gets, which meetings a day's brief speaks of, and what opening a meeting
// from the brief does.
class AgendaLists {
    Q_DECLARE_TR_FUNCTIONS(PopoverAgenda)
public:
    // A meeting that starts within this many seconds takes the hero card from
    // the live one.
    static constexpr double heroHandoff = 600;
    // Free time shorter than this (in seconds) gets no row.
    static constexpr double minimumFreeGap = 3600;

    struct Today {
        std::vector<Meeting> allDay;
        std::vector<Meeting> timed;
        // Timed meetings that ended at or before now.
        std::vector<Meeting> earlier;
        // Timed meetings still to end, without the hero.
        std::vector<Meeting> upcoming;
        std::optional<Meeting> hero;
        bool heroIsLive = false;
    };

    // Today's lists in the model's order. The hero is the live or next meeting
    // among today's and then the next morning's (`soonAfterMidnight`), so once
    // today is over the first meeting after midnight can be the hero.
    static Today today(const std::vector<Meeting> &meetings, const std::vector<Meeting> &soonAfterMidnight,
                       const QDateTime &now);
    // Today's lists of the model's agenda.
    static Today today(const AgendaSnapshot &agenda);

    // Where free rows of "Rest of today" may start: now, or the hero's end when later.
    static QDateTime upcomingFreeAfter(const Today &lists, const QDateTime &now);

    // The panel in place of the hero, in this order: loading while the first
    // refresh runs with no timed meeting, failed, finished when meetings are
    // over, else a free day titled "No meetings today".
    static EmptyAgendaKind todayEmptyKind(const Today &lists, bool isRefreshing, bool todayLoadFailed,
                                          const QDateTime &day);
    // Another day without timed meetings: loading, failed, else a free day
    // with the given headline.
    static EmptyAgendaKind otherDayEmptyKind(bool isLoadingDay, bool dayLoadFailed, const QString &freeTitle,
                                             const QDateTime &day);

    // How a list of rows treats free time: gaps of an hour or more after an
    // instant (or from the first meeting when absent), or no gaps at all.
    struct Gaps {
        std::optional<QDateTime> after;
        bool shown = true;
        static Gaps none() { return {std::nullopt, false}; }
        static Gaps from(std::optional<QDateTime> after) { return {std::move(after), true}; }
    };
    static std::vector<AgendaItem> rows(const std::vector<Meeting> &meetings, const Gaps &gaps);

    // The meetings a day's brief is made from: of the day's list, those not
    // all-day, not declined and starting on that day (in `zone`), in order.
    static std::vector<Meeting> briefMeetings(const std::vector<Meeting> &dayList, const QDateTime &day,
                                              const QTimeZone &zone);

    // The brief card shows while its day is open and a brief is there or being made.
    static bool showsBriefCard(const QString &dayKey, const QSet<QString> &expandedDays, bool hasBrief,
                               const QSet<QString> &generatingDays);
    // "Your day" for today, "Day recap" before it, "Day ahead" after it.
    static QString briefCardTitle(int dayOffset);
    // Regenerating needs meetings to speak of and the AI service.
    static bool offersRegenerate(const std::vector<Meeting> &briefMeetings, bool hasKavriKey);

    // Who asks to open a meeting's note.
    enum class OpenedFrom {
        // A focus row of a daily brief: only a meeting of today or the shown day.
        brief,
        // An alert's "Open note": the meeting of today, whether or not it is loaded.
        noteRequest,
        // A search hit, after the popup moved to the hit's day.
        searchHit,
    };
    // What opening a meeting's note does.
    struct Opening {
        // The meeting as published (today's first, then the shown day's);
        // absent when the agenda does not hold it (yet).
        std::optional<Meeting> meeting;
        // The meeting is unfolded.
        bool expand = false;
        // Today's "Earlier" section opens, so that a meeting that is over shows.
        bool showEarlier = false;
        // Its note is started: opened from a brief, with no note yet and the AI service there.
        bool generate = false;
    };
    // The one rule for opening a meeting's note, whoever asks. A brief opens
    // only a meeting the agenda holds; an "Open note" request and a search hit
    // unfold the meeting even before its day has loaded. "Earlier" opens for
    // a meeting of today that is over; for a search hit, for a hit of today
    // whose time (`hitAt`) has passed.
    static Opening opening(const QString &id, OpenedFrom from, const AgendaSnapshot &agenda,
                           const std::optional<QDateTime> &hitAt = std::nullopt);
};
