/*
 * Turns a travel warning, a place or a link into display text, and an opened link into log fields,
 * without keeping any state.
 */
#include "Presentation/PlaceLinkContent.h"

#include "Support/MapProvider.h"

#include <algorithm>

// A drive of 40 minutes in a gap of 25 gives 15; a drive of 20 in the same gap gives 0, not -5.
int PlaceLinkContent::minutesLate(const TravelWarning &travel)
{
    return std::max(0, travel.travelMinutes - travel.gapMinutes);
}

QString PlaceLinkContent::travelHelp(const TravelWarning &travel)
{
    const QString text = travel.isEstimate
        ? tr("Leaving “%1” when it ends, you'd arrive about %2 min late (by car, estimated from distance).")
        : tr("Leaving “%1” when it ends, you'd arrive about %2 min late (by car).");
    // One substitution of both: a title holding "%1" or "%2" stays as it is.
    return text.arg(travel.fromTitle, QString::number(minutesLate(travel)));
}

QString PlaceLinkContent::placeHelp(const QString &place)
{
    return tr("Open in %1").arg(MapProvider::label(MapProvider::forPlace(place)));
}

QString PlaceLinkContent::linkAccessibleName(const LocationLink &link)
{
    return link.isMap ? tr("Open map") : tr("Open link");
}

Log::Fields PlaceLinkContent::openedFields(const LocationLink &link)
{
    Log::Fields fields{{QStringLiteral("map"), link.isMap}};
    // Lower case makes the same host log as one value; an address that has no host logs only the
    // map flag.
    const QString host = link.url.host().toLower();
    if (!host.isEmpty())
        fields.insert(QStringLiteral("host"), host);
    return fields;
}
