#pragma once

#include "Models/LocationLink.h"
#include "Models/Meeting.h"

#include <QString>

#include <optional>

// What a meeting's location is, answered in one place for every view: a
// physical place, a room, a web link, or nothing to show. The calendar's
// location is free text that mixes street addresses, floor and room details,
// booked room resources, video-call links and dial-in words; the rules that
// read it live below this (PlaceQuery picks the place text, LocationLink the
// one web link), and every view asks here.
//
//   location                                        kind    what is shown
//   "1 Market St, San Francisco, CA"                place   "1 Market St, San Francisco, CA", a map link
//   "강남대로 382, 서울"                              place   the address, a map link
//   "Phone booth 3", "SEL-12F-Orion (8)"            room    the text, as the row's second line
//   "https://wiki.example.com/plan"                 link    "wiki.example.com/plan", opened in the browser
//   "https://maps.app.goo.gl/x Lobby"               link    the map link, labelled "Lobby"
//   absent                                          none
//
// A place is what travel warnings and the map read; a room is only ever
// shown as text (a location holding nothing but the call's own join link
// counts as one too: the row names the call's service before it). At most
// one of place, link and room is set.
struct MeetingPlace {
    enum class Kind { none, place, room, link };

    // The place text shown, linked to a map site and geocoded.
    std::optional<QString> place;
    // A web link of the location other than the join link.
    std::optional<LocationLink> link;
    // The location as it stands, when it names neither a place nor a link.
    std::optional<QString> room;

    bool operator==(const MeetingPlace &) const = default;

    Kind kind() const;

    // The one answer for a meeting.
    static MeetingPlace of(const Meeting &meeting);
};
