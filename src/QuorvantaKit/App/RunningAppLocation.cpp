#include "App/RunningAppLocation.h"

#include "Distribution/AppMover.h"

bool RunningAppLocation::isApplication() const
{
    return AppMover::isApplication();
}

AppLocating::Location RunningAppLocation::location() const
{
    switch (AppMover::current()) {
    case AppMover::Location::installed:
        return Location::installed;
    case AppMover::Location::diskImage:
        return Location::diskImage;
    case AppMover::Location::translocated:
        return Location::translocated;
    case AppMover::Location::elsewhere:
        break;
    }
    return Location::elsewhere;
}
