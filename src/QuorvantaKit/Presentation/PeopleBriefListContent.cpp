/*
 * Decides what a foldable list of people shows: the caller passes the count, the folded state and
 * the open person, and gets the answer back. Nothing is stored here, so the caller keeps that
 * state between clicks. showsGlimpse is the exact opposite of headerExpanded, so a list is either
 * fully expanded or ends in a glimpse.
 */
#include "Presentation/PeopleBriefListContent.h"

#include "Support/TextCut.h"

namespace {
// A date in the abbreviated style, without a time ("May 2, 2024", "2024년 5월 2일").
QString abbreviatedDate(const QDate &date, const QLocale &locale)
{
    if (locale.language() == QLocale::Korean)
        return locale.toString(date, QStringLiteral("yyyy년 M월 d일"));
    return locale.toString(date, QStringLiteral("MMM d, yyyy"));
}
} // namespace

bool PeopleBriefListContent::headerExpanded(int count, bool expanded)
{
    return expanded || count < foldFrom;
}

// Three folded people give 2 rows; two people also give 2, because a list that short counts as
// expanded whatever the flag says.
int PeopleBriefListContent::visibleRows(int count, bool expanded)
{
    return headerExpanded(count, expanded) ? count : foldedRows;
}

bool PeopleBriefListContent::showsGlimpse(int count, bool expanded)
{
    return !expanded && count >= foldFrom;
}

bool PeopleBriefListContent::headerToggles(int count)
{
    return count >= foldFrom;
}

QString PeopleBriefListContent::glimpseHelp(int count)
{
    return tr("Show all %1 people").arg(count);
}

std::optional<QString> PeopleBriefListContent::toggledEmail(const std::optional<QString> &current, const QString &email)
{
    if (current && *current == email)
        return std::nullopt;
    return email;
}

// A summary of exactly 70 characters has no more to show, one of 71 has.
bool PeopleBriefListContent::hasMoreToShow(const AttendeeBrief &brief)
{
    return brief.companyAbout.has_value()
        || (brief.summary && TextCut::characterCount(*brief.summary) > summaryLimit);
}

QString PeopleBriefListContent::rowHelp(bool hasMore, bool open)
{
    return hasMore && !open ? tr("Click for more") : QString();
}

// The order decides: loading hides even a summary that is already there, and the history line is
// asked for only without a summary.
PeopleBriefListContent::Body PeopleBriefListContent::body(const AttendeeBrief &brief, bool isLoading,
                                                          const QTimeZone &zone, const QLocale &locale)
{
    if (isLoading)
        return Body::loading;
    if (brief.summary)
        return Body::summary;
    if (brief.historyLine(zone, locale))
        return Body::history;
    return Body::none;
}

bool PeopleBriefListContent::showsCompany(const AttendeeBrief &brief, bool open)
{
    return open && brief.companyAbout.has_value();
}

QString PeopleBriefListContent::badgeHelp(const AttendeeBrief &brief, const QTimeZone &zone, const QLocale &locale)
{
    if (!brief.lastMeetingTitle)
        return tr("No meetings together in the last 12 months");
    QString help = tr("Last: %1").arg(*brief.lastMeetingTitle);
    // The zone is applied before the date is taken, since it can change the day: 23:30 UTC on May
    // 2 reads May 3 in Seoul.
    if (brief.lastMeeting)
        help += QStringLiteral(" \u00B7 ") + abbreviatedDate(brief.lastMeeting->toTimeZone(zone).date(), locale);
    return help;
}

Attendee PeopleBriefListContent::attendee(const AttendeeBrief &brief)
{
    Attendee a;
    a.email = brief.email;
    a.name = brief.name;
    a.photoURL = brief.photoURL;
    return a;
}
