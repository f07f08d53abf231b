/*
 * Builds the requests for meetings, day briefs and app notices. SystemNotifier looks up the
 * notification to replace by the identifier, and on a click reads the user info to choose between
 * opening the popup and the join link. The current time is passed in, so the texts can be
 * reproduced for a given moment.
 */
#include "Alerts/NotificationRequest.h"

#include <cmath>

namespace {

const QString dot = QStringLiteral(" \u00B7 ");

} // namespace

QString NotificationRequest::meetingSubtitle(const Meeting &meeting, const QDateTime &now, const QTimeZone &zone)
{
    const QString when = meeting.isAllDay ? tr("All day") : meeting.promptTimeRangeText(zone);
    const double seconds = double(meeting.start.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 1000.0;
    // A meeting that has already begun gives a negative number and also reads as starting now.
    if (seconds < 30)
        return tr("Starting now · %1").arg(when);
    // Never 0, as shorter times have returned: 30 s is 0.5 and rounds up to 1, 89 s gives 1, 90 s
    // gives 2.
    const qint64 minutes = std::llround(seconds / 60.0);
    return tr("Starts in %1 min · %2").arg(minutes).arg(when);
}

NotificationRequest NotificationRequest::forMeeting(const Meeting &meeting, const std::optional<QString> &prep,
                                                    bool silent, const QDateTime &now, const QTimeZone &zone)
{
    NotificationRequest request;
    request.identifier = meeting.alertKey();
    request.title = meeting.title;
    request.subtitle = meetingSubtitle(meeting, now, zone);
    request.body = prep;
    request.category = Category::meeting;
    request.passive = silent;
    // Without this entry SystemNotifier finds no link and offers no Join. The encoded form suits
    // its strict parsing.
    if (meeting.joinURL)
        request.userInfo.insert(QStringLiteral("joinURL"), meeting.joinURL->toString(QUrl::FullyEncoded));
    return request;
}

NotificationRequest NotificationRequest::forBrief(const DailyBrief &brief,
                                                  const std::function<QString(qint64)> &countLabel)
{
    NotificationRequest request;
    request.identifier = QStringLiteral("brief-") + brief.day;
    // Without a label function the title carries the bare number, as in "Your day: 3".
    const QString count = countLabel ? countLabel(brief.stats.count) : QString::number(brief.stats.count);
    request.title = brief.focus.empty()
        ? tr("Your day: %1").arg(count)
        : tr("Your day: %1 · %2 to remember").arg(count).arg(qlonglong(brief.focus.size()));
    // The summary wins whenever present, even if empty; next comes the first focus item, then a
    // fixed prompt.
    if (brief.summary)
        request.body = *brief.summary;
    else if (!brief.focus.empty())
        request.body = brief.focus.front().text;
    else
        request.body = tr("Open Quorvanta for today's briefing.");
    request.category = Category::brief;
    request.userInfo.insert(QStringLiteral("action"), QStringLiteral("openPopover"));
    return request;
}

NotificationRequest NotificationRequest::notice(const QString &title, const QString &body)
{
    NotificationRequest request;
    // Two notices with the same title share an identifier, so the later replaces the earlier even
    // when their bodies differ.
    request.identifier = QStringLiteral("notice-") + title;
    request.title = title;
    request.body = body;
    request.category = Category::notice;
    request.userInfo.insert(QStringLiteral("action"), QStringLiteral("openPopover"));
    return request;
}

QString NotificationRequest::rawValue(Category category)
{
    switch (category) {
    case Category::meeting:
        return QStringLiteral("meeting");
    case Category::brief:
        return QStringLiteral("brief");
    case Category::notice:
        return QStringLiteral("notice");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new category is not handled.
    return QStringLiteral("meeting");
}
