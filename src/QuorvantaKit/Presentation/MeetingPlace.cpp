/*
 * Sorts a meeting's location into a place, a link or plain text, trying them in that order and
 * stopping at the first that fits; kind() tests the fields in the same order.
 */
#include "Presentation/MeetingPlace.h"

#include "Services/Places/PlaceQuery.h"

MeetingPlace::Kind MeetingPlace::kind() const
{
    if (place)
        return Kind::place;
    if (link)
        return Kind::link;
    if (room)
        return Kind::room;
    return Kind::none;
}

MeetingPlace MeetingPlace::of(const Meeting &meeting)
{
    MeetingPlace result;
    result.place = PlaceQuery::mapLocation(meeting);
    if (!result.place)
        result.link = LocationLink::from(meeting.location, meeting.joinURL);
    // The location may itself be absent, which leaves all three fields unset and makes kind()
    // answer none.
    if (!result.place && !result.link)
        result.room = meeting.location;
    return result;
}
