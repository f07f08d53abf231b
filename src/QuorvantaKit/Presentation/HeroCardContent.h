#pragma once

#include "App/PrepState.h"
#include "Models/Meeting.h"
#include "Presentation/Theme.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// The choices of the card of the live or next meeting that need no widget.
class HeroCardContent {
    Q_DECLARE_TR_FUNCTIONS(HeroCard)
public:
    // Green for a live meeting, else the accent; it tints the card and its Join button.
    static Theme::Color cardColor(bool isLive);
    // "All day", else the meeting's time range.
    static QString timeText(const Meeting &meeting, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                            const QLocale &locale = QLocale());
    // The crown shows when the user organises a meeting with someone else in it.
    static bool showsHostBadge(const Meeting &meeting);
    // "Hide note", "Prep note", "Read note" or "Preparing…".
    static QString prepButtonTitle(bool isExpanded, const std::optional<PrepState> &state);
    // "Join <service>".
    static QString joinTitle(const Meeting &meeting);
    // Whether opening the note (the expansion just became `nowExpanded`) asks
    // for a note to be made: only on opening, only when none was asked for
    // and only while the AI service is available.
    static bool generatesOnToggle(bool nowExpanded, const std::optional<PrepState> &state, bool hasKavriKey);
    // The rating's identity of a note: meeting id, "|", the note's making time
    // in seconds since 1970 as the shortest decimal that reads back the same.
    static QString ratingIdentity(const Meeting &meeting, const PrepNote &note);
    // The rating shows for a ready note while the card is closed.
    static bool showsRating(bool isExpanded, const std::optional<PrepState> &state);
};
