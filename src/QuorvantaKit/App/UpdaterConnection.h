#pragma once

#include "App/UpdateRetrying.h"
#include "App/UpdaterControl.h"

#include <functional>

class Updater;

// The application's reach into the updater: the launch gives it the restart
// blocker and starts it, the tray menu's "Check for Updates…" shows the
// check window and checks, and the model retries an offline check when the
// network returns.
class UpdaterConnection final : public UpdaterControl, public UpdateRetrying {
public:
    // `showCheckWindow` brings the window of the user's check forward.
    UpdaterConnection(Updater &updater, std::function<void()> showCheckWindow);

    void setRestartBlocker(Blocker blocker) override;
    void start() override;
    // Shows the window in every case: without an updater it tells why.
    bool checkForUpdates() override;
    void retryOffline(const QString &trigger) override;

private:
    Updater &m_updater;
    std::function<void()> m_showCheckWindow;
};
