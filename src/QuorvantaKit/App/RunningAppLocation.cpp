/*
 * Passes both questions straight to AppMover's static functions and keeps no copy of the answers.
 */
#include "App/RunningAppLocation.h"

#include "Distribution/AppMover.h"

bool RunningAppLocation::isApplication() const
{
    return AppMover::isApplication();
}

AppLocating::Location RunningAppLocation::location() const
{
    return AppMover::current();
}
