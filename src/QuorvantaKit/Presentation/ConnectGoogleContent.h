#pragma once

#include <QString>

// What the Google connect screen shows under its explanation, decided from
// whether this build can sign in and whether a browser sign-in runs.
namespace ConnectGoogleContent {

enum class Action {
    // No Google client id: a warning, no button.
    notConfigured,
    // The "Sign in with Google" button.
    ready,
    // A spinner, the browser hints and "Cancel".
    signingIn,
};

Action action(bool configured, bool signingIn);

// The line under the warning of a build without a client id: where a client
// id of one's own is set and where to read how to get one. The settings file
// is shown as a user types it, the home folder as "~".
QString setupHint(const QString &settingsFile, const QString &home);

} // namespace ConnectGoogleContent
