#pragma once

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

} // namespace ConnectGoogleContent
