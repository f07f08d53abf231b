#include "Presentation/MeetingPlace.h"

#include "Services/Places/PlaceQuery.h"

MeetingPlace MeetingPlace::of(const Meeting &meeting)
{
    MeetingPlace result;
    result.place = PlaceQuery::mapLocation(meeting);
    if (!result.place)
        result.link = LocationLink::from(meeting.location, meeting.joinURL);
    return result;
}
