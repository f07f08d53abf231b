/*
 * Lists the actions a meeting offers and gives their titles; a meeting with nothing to copy or
 * open yields an empty list.
 */
#include "Presentation/MeetingMenuContent.h"

#include "Presentation/MeetingClipboard.h"

QList<MeetingMenuContent::Item> MeetingMenuContent::items(const Meeting &meeting)
{
    QList<Item> list;
    if (meeting.joinURL)
        list.append(Item::copyJoinLink);
    // Asks the function that copyLocation() also copies from, so the item is left out when the
    // location is blank or merely repeats the join link.
    if (MeetingClipboard::locationText(meeting))
        list.append(Item::copyLocation);
    if (meeting.htmlLink)
        list.append(Item::openInCalendar);
    return list;
}

QString MeetingMenuContent::title(Item item)
{
    switch (item) {
    case Item::copyJoinLink:
        return tr("Copy Join Link");
    case Item::copyLocation:
        return tr("Copy Location");
    case Item::openInCalendar:
        return tr("Open in Google Calendar");
    }
    return {};
}
