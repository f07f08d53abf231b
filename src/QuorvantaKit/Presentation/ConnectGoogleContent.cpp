#include "Presentation/ConnectGoogleContent.h"

namespace ConnectGoogleContent {

Action action(bool configured, bool signingIn)
{
    if (!configured)
        return Action::notConfigured;
    return signingIn ? Action::signingIn : Action::ready;
}

} // namespace ConnectGoogleContent
