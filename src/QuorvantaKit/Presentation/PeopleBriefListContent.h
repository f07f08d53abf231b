#pragma once

#include "App/BriefItem.h"
#include "Models/Attendee.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The rules of a meeting's people list, without a widget: how many rows show,
// when the third person's fading glimpse stands in for the rest, which
// person is open, and what each row's lines and help texts say.
class PeopleBriefListContent {
    Q_DECLARE_TR_FUNCTIONS(PeopleBriefList)
public:
    // Fewer people than this always show every row.
    static constexpr int foldFrom = 3;
    static constexpr int foldedRows = 2;
    static constexpr int headerFaces = 5;
    static constexpr qreal glimpseHeight = 26;
    // A summary longer than this many characters has more to show.
    static constexpr qsizetype summaryLimit = 70;

    static bool headerExpanded(int count, bool expanded);
    // The rows listed in full.
    static int visibleRows(int count, bool expanded);
    static bool showsGlimpse(int count, bool expanded);
    // A header click: whether it does anything at all.
    static bool headerToggles(int count);
    static QString glimpseHelp(int count);
    // The opened person after a click on `email`: opening one closes any other.
    static std::optional<QString> toggledEmail(const std::optional<QString> &current, const QString &email);

    // A row reacts to clicks only when it has a company line or a summary of more than 70 characters.
    static bool hasMoreToShow(const AttendeeBrief &brief);
    static QString rowHelp(bool hasMore, bool open);

    // The one line under the headline.
    enum class Body { loading, summary, history, none };
    static Body body(const AttendeeBrief &brief, bool isLoading, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                     const QLocale &locale = QLocale());
    // The company line shows only in an open row.
    static bool showsCompany(const AttendeeBrief &brief, bool open);

    // The tooltip of the meeting badge.
    static QString badgeHelp(const AttendeeBrief &brief, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                             const QLocale &locale = QLocale());

    // The face drawn for a brief.
    static Attendee attendee(const AttendeeBrief &brief);
};
