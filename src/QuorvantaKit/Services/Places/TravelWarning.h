#pragma once

#include <QString>

// Too little time to drive from one in-person meeting to the next: shown next
// to the later meeting's place.
struct TravelWarning {
    QString fromTitle; // the earlier meeting's title
    int travelMinutes = 0; // the driving time used
    int gapMinutes = 0; // the minutes between the two meetings
    bool isEstimate = false; // the driving time comes from the distance estimate

    bool operator==(const TravelWarning &) const = default;

    // "20 min drive · 24 min gap"; an estimate reads "~13 min drive · 10 min gap".
    QString text() const;
};
