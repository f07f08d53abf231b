#pragma once

#include "Models/Meeting.h"
#include "Models/NoteEdit.h"
#include "Services/AI/DailyBrief.h"
#include "Services/AI/PrepNote.h"
#include "Services/Search/SearchIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The documents the application model writes to the search index, one per
// meeting ("m:"), prep note ("p:"), user note ("n:") and daily brief ("b:").
// Each id names what it stands for, so a new version replaces the old one in
// place. Pure functions: the model gathers the inputs, these shape them.
class SearchDocuments {
    Q_DECLARE_TR_FUNCTIONS(SearchDocuments)

public:
    // Meeting descriptions longer than this many characters are cut, so long
    // invitations do not dominate the full-text table.
    static constexpr qsizetype detailsLimit = 1500;

    static QString meetingID(const QString &meetingID) { return QStringLiteral("m:") + meetingID; }
    static QString prepID(const QString &meetingID) { return QStringLiteral("p:") + meetingID; }
    static QString noteID(const QString &meetingID) { return QStringLiteral("n:") + meetingID; }
    static QString briefID(const QString &dayKey) { return QStringLiteral("b:") + dayKey; }

    // The meeting's time, place and description, with its attendees as people.
    static SearchIndex::Doc meeting(const Meeting &meeting, const QTimeZone &zone, const QLocale &locale = QLocale());
    // The prep note's text, its recap and its people lines, under the meeting.
    static SearchIndex::Doc prep(const PrepNote &note, const Meeting &meeting);
    // The sentences the user wrote into a note, dated `at` (see noteDate).
    static SearchIndex::Doc note(const NoteEdit &edit, const QDateTime &at);
    // The brief of the day that starts at `day` (its start in `zone`); none
    // for a brief without a summary, which has nothing worth finding.
    static std::optional<SearchIndex::Doc> brief(const DailyBrief &brief, const QDateTime &day, const QTimeZone &zone,
                                                 const QLocale &locale = QLocale());

    // The date of a user note's document: the start of its meeting when that
    // meeting is loaded; else the date its meeting (or note) document already
    // has, so a note of an older meeting stays on that meeting's day; else
    // when the note was edited.
    static QDateTime noteDate(const NoteEdit &edit, const QHash<QString, QDateTime> &loadedStarts,
                              const QHash<QString, QDateTime> &storedDates);

    // --- The parts, for tests ---
    // The start in the locale (weekday, date with the short month, time), the
    // location when present, the description (cut) when present; one per line.
    static QString meetingLines(const Meeting &meeting, const QTimeZone &zone, const QLocale &locale);
    // "name email" of every other attendee (an empty name when missing), joined by ", ".
    static QString attendeeLine(const Meeting &meeting);
    // The description as indexed: over the limit, its first characters trimmed and "…".
    static QString cutDetails(const QString &details);
    static QString prepLines(const PrepNote &note);
    static QString userSentences(const NoteEdit &edit);
    static QString briefLines(const DailyBrief &brief);
    // "Daily briefing · " and the day (weekday, short month and day).
    static QString briefTitle(const QDateTime &day, const QTimeZone &zone, const QLocale &locale);
    // A meeting start as the meeting document writes it.
    static QString startText(const QDateTime &start, const QTimeZone &zone, const QLocale &locale);
};
