/*
 * Formats a warning's driving minutes and gap as translatable text, with a tilde in front of an
 * estimated drive.
 */
#include "Services/Places/TravelWarning.h"

#include <QCoreApplication>

QString TravelWarning::text() const
{
    if (isEstimate)
        return QCoreApplication::translate("TravelWarning", "~%1 min drive · %2 min gap")
            .arg(travelMinutes)
            .arg(gapMinutes);
    return QCoreApplication::translate("TravelWarning", "%1 min drive · %2 min gap").arg(travelMinutes).arg(gapMinutes);
}
