/*
 * Swaps the account's address in a list of meetings for a marker and back, in two passes over the
 * same fields: attendees, organiser, join link and page link. Both take the list by value and
 * return the changed one. restore() needs the account that redact() was given, since the marker
 * does not say whose address it replaced.
 */
#include "App/ScheduleRedaction.h"

#include "Models/GoogleAccountLinks.h"

#include <QUrlQuery>

namespace ScheduleRedaction {

namespace {

// An empty account matches nothing, so redact() does not mark empty addresses as the user's own.
bool isAccount(const QString &address, const QString &account)
{
    return !account.isEmpty() && address.compare(account, Qt::CaseInsensitive) == 0;
}

// The link without an account selector naming the account.
QUrl withoutSelector(const QUrl &link, const QString &account)
{
    if (!link.hasQuery())
        return link;
    QUrlQuery query(link);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    bool removed = false;
    // The items are a separate list, so removing from the query does not disturb the loop.
    for (const auto &[key, value] : items) {
        if (key == QLatin1String("authuser") && isAccount(value, account)) {
            query.removeAllQueryItems(key);
            removed = true;
        }
    }
    if (!removed)
        return link;
    QUrl out(link);
    // A null string removes the query together with its question mark.
    if (query.isEmpty())
        out.setQuery(QString());
    else
        out.setQuery(query);
    return out;
}

} // namespace

std::vector<Meeting> redact(std::vector<Meeting> meetings, const QString &account)
{
    for (auto &meeting : meetings) {
        for (auto &attendee : meeting.attendees)
            if (isAccount(attendee.email, account))
                attendee.email = selfMarker;
        if (meeting.organizerEmail && isAccount(*meeting.organizerEmail, account))
            meeting.organizerEmail = selfMarker;
        if (meeting.joinURL)
            meeting.joinURL = withoutSelector(*meeting.joinURL, account);
        if (meeting.htmlLink)
            meeting.htmlLink = withoutSelector(*meeting.htmlLink, account);
    }
    return meetings;
}

std::vector<Meeting> restore(std::vector<Meeting> meetings, const QString &account)
{
    for (auto &meeting : meetings) {
        // The address comes back in the account's spelling, whatever letter case the meeting had
        // before.
        for (auto &attendee : meeting.attendees)
            if (attendee.email == selfMarker)
                attendee.email = account;
        // An absent organiser compares unequal to the marker and stays absent.
        if (meeting.organizerEmail == selfMarker)
            meeting.organizerEmail = account;
        if (meeting.joinURL)
            meeting.joinURL = GoogleAccountLinks::url(*meeting.joinURL, account);
        if (meeting.htmlLink)
            meeting.htmlLink = GoogleAccountLinks::url(*meeting.htmlLink, account);
    }
    return meetings;
}

} // namespace ScheduleRedaction
