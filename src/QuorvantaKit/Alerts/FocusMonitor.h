#pragma once

#include "Platform/DoNotDisturbProbe.h"

#include <functional>

// Permission to read the desktop's do-not-disturb state. Linux desktops ask
// for none: the state is "authorized" where it can be read and "denied" where
// no reader answers, and the user is never asked.
namespace FocusMonitor {

enum class AuthorizationStatus { notDetermined, denied, authorized };

AuthorizationStatus authorizationStatus(DoNotDisturbProbe &probe);

// True while do-not-disturb can be read and is on (one reading).
bool isFocused(DoNotDisturbProbe &probe);

// Asks only while the permission is undecided, which never happens here: it
// returns at once and never runs the completion.
void requestAuthorizationIfNeeded(DoNotDisturbProbe &probe, const std::function<void()> &completion = {});

} // namespace FocusMonitor
