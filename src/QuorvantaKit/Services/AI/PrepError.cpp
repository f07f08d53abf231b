/*
 * Borrows the text of ManagedAI's notAvailable error, built on each call.
 */
#include "Services/AI/PrepError.h"

#include "Services/AI/ManagedAI.h"

QString PrepError::description() const
{
    return ManagedAI::ManagedError::notAvailable().description();
}
