#pragma once

#include <functional>

// The global hooks of the app's windows, empty until the application binds
// them to the status item at launch. Calling an empty hook does nothing.
struct AppActions {
    // The tabs of the settings window.
    enum class SettingsPane { general, accounts, alerts, ai, about };

    static std::function<void()> openSettings;
    static std::function<void(SettingsPane pane)> openSettingsPane;
    static std::function<void()> openPopover;
    static std::function<void()> closePopover;
    // The user's Quit (the tray menu, Ctrl+Q, the settings' button): asks
    // first when note edits cannot be saved, then ends the app.
    static std::function<void()> quit;

    // Calls the hook when it is bound.
    static void call(const std::function<void()> &hook)
    {
        if (hook)
            hook();
    }
};
