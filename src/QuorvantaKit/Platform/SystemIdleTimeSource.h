#pragma once

#include "Platform/IdleTimeSource.h"

#include <QDBusConnection>

#include <functional>

// Reads the idle time from the first source that answers, in order: GNOME's
// org.gnome.Mutter.IdleMonitor (milliseconds), org.freedesktop.ScreenSaver
// GetSessionIdleTime (seconds), the X11 screen-saver extension (milliseconds).
class SystemIdleTimeSource final : public IdleTimeSource {
public:
    // x11Idle answers the X server's idle milliseconds, none without an X server.
    SystemIdleTimeSource(QDBusConnection bus, std::function<std::optional<qulonglong>()> x11Idle);

    std::optional<double> idleSeconds() override;

    // The X server named by DISPLAY, through its screen-saver extension.
    static std::optional<qulonglong> x11IdleMilliseconds();

private:
    QDBusConnection m_bus;
    std::function<std::optional<qulonglong>()> m_x11Idle;
};
