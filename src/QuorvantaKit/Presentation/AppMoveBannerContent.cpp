/*
 * Builds the banner's translated texts. message() singles out `translocated` and words every other
 * location as removable or read-only media, so it suits only locations for which shows() is true.
 */
#include "Presentation/AppMoveBannerContent.h"

QString AppMoveBannerContent::message(AppMover::Location location)
{
    if (location == AppMover::Location::translocated)
        return tr("Quorvanta is running from a temporary location, so it can't update itself or start at login.");
    return tr("Quorvanta is running from removable or read-only media, so it can't update itself or start at login.");
}

QString AppMoveBannerContent::buttonTitle()
{
    return tr("Install Quorvanta");
}

QString AppMoveBannerContent::failure(const QString &description)
{
    return tr("Couldn't move Quorvanta: %1").arg(description);
}
