#pragma once

#include "Models/LocationLink.h"
#include "Services/Places/TravelWarning.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QString>

// The texts of a meeting's place line: the help of a place link and of its
// travel warning, the accessible name of a web link and what opening one logs.
class PlaceLinkContent {
    Q_DECLARE_TR_FUNCTIONS(PlaceLink)
public:
    // How late the user would arrive: drive minus gap, never below 0.
    static int minutesLate(const TravelWarning &travel);
    // "Leaving “<title>” when it ends, you'd arrive about N min late (by car…)."
    static QString travelHelp(const TravelWarning &travel);
    // "Open in Google Maps" or "Open in Naver Map", after the place's map site.
    static QString placeHelp(const QString &place);
    // "Open map" for a map link, else "Open link".
    static QString linkAccessibleName(const LocationLink &link);
    // The fields of "location_link.opened": the host in lower case (left out
    // without one) and whether it is a map link; never the full address.
    static Log::Fields openedFields(const LocationLink &link);
};
