#pragma once

#include "Platform/DisplaySleepProbe.h"

#include <QByteArray>
#include <QDBusConnection>

#include <optional>

// Whether the displays are powered down: the compositor's power-save mode
// where it publishes one on the session bus (GNOME's Mutter, under X11 and
// Wayland alike), else the X server's DPMS state (standby, suspend or off).
// On Wayland without such a compositor, without an X display, or on a server
// without DPMS the state is unknown, and the display counts as awake.
class DesktopDisplaySleepProbe final : public DisplaySleepProbe {
public:
    // `display` names the X display; the DISPLAY variable when absent.
    explicit DesktopDisplaySleepProbe(QDBusConnection sessionBus, std::optional<QByteArray> display = std::nullopt);
    ~DesktopDisplaySleepProbe() override;
    DesktopDisplaySleepProbe(const DesktopDisplaySleepProbe &) = delete;
    DesktopDisplaySleepProbe &operator=(const DesktopDisplaySleepProbe &) = delete;

    bool isAsleep() override;

    static constexpr int timeoutMs = 250;

private:
    std::optional<bool> compositorPowerSave();
    std::optional<bool> x11PowerSave();

    QDBusConnection m_bus;
    std::optional<QByteArray> m_displayName;
    void *m_display = nullptr; // the X connection, opened at the first question
    bool m_triedOpen = false;
};
