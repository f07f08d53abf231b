#pragma once

#include "Diagnostics/FeedbackContext.h"
#include "Services/AI/DailyBrief.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The rules of the daily-brief card: which parts of the header and which body
// show for its inputs, the statistics chips, the focus rows, the grouping of
// the sources, and what a rating of the brief refers to.
class MorningBriefCardContent {
    Q_DECLARE_TR_FUNCTIONS(MorningBriefCard)
public:
    enum class Body {
        // A brief is being made and none exists yet: the spinner and a line.
        loadingLine,
        // No brief: only the header.
        nothing,
        // The brief's summary (or retry line), chips, focus rows and sources.
        content,
    };

    enum class Summary { text, retryLine, none };

    struct Layout {
        bool timeMade = false;
        bool rating = false;
        bool spinner = false;
        bool regenerate = false;
        Body body = Body::nothing;
        Summary summary = Summary::none;
        bool operator==(const Layout &) const = default;
    };
    // `brief` is whether a brief is shown, `summary` whether it has one,
    // `canRegenerate` whether the caller offers regeneration.
    static Layout layout(bool isLoading, bool brief, bool summary, bool canRegenerate);

    enum class Tint { secondary, orange };
    struct Chip {
        QString symbol;
        Tint tint = Tint::secondary;
        QString text;
        bool operator==(const Chip &) const = default;
    };
    // The statistics chips in order; the free-window chip only when
    // `includeFree` and both ends of the window are known.
    static QList<Chip> chips(const DayStats &stats, bool includeFree);

    // A time in the local zone, minute 0 read as the hour alone: "9 AM", "9:30 AM".
    static QString shortTime(const QDateTime &time);
    // A time in the local zone in the locale's short style without date.
    static QString plainShortTime(const QDateTime &time);

    // The time box of a focus row: its time, else "•".
    static QString focusTime(const DailyBrief::Focus &item);
    static QString focusHelp(const DailyBrief::Focus &item);
    static bool focusOpens(const DailyBrief::Focus &item) { return item.meetingID.has_value(); }

    // The sources grouped by meeting (each group in list order), groups ordered
    // by their first source's time; equal times keep the order of first appearance.
    static std::vector<std::vector<DailyBrief::Source>> sourceGroups(const std::vector<DailyBrief::Source> &sources);
    // The heading of a group: its first source's time and meeting title.
    static QString groupHeading(const DailyBrief::Source &first);

    // The rated item: the day key, "|", the generation instant in seconds since
    // 1970 in the shortest exact decimal form, always with a fraction part.
    static QString ratingIdentity(const DailyBrief &brief);
    // What a rating of the brief refers to, at the moment `now` of the rating.
    static FeedbackContext ratingContext(const DailyBrief &brief, const QDateTime &now, const QString &model);
    static QString ratingPrompt();

    static QString loadingText();
    static QString summaryFailedText();
    static QString retryTitle();
    static QString regenerateHelp();
    static QString hideHelp();
    static QString sourcesTitle();
};
