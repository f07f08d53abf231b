/*
 * Decides how alerts can show in the current session. startPlatform() works from the environment
 * alone, before a platform is loaded; way() and panelUnmanaged() judge the platform that was
 * really loaded, so a fall back to Wayland is seen there.
 */
#include "Alerts/AlertSurface.h"

#include <QGuiApplication>

namespace AlertSurface {

namespace {

bool waylandSession(const QString &sessionType, bool waylandDisplay)
{
    // Either sign is enough, so a session type that is unset still counts when WAYLAND_DISPLAY is
    // set.
    return waylandDisplay || sessionType == QLatin1String("wayland");
}

} // namespace

Session Session::current()
{
    Session session;
    // Empty until the application object exists, and way() would then answer panel.
    session.platform = QGuiApplication::platformName();
    session.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    // A variable that is set but empty counts as unset.
    session.waylandDisplay = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    session.x11Display = !qEnvironmentVariableIsEmpty("DISPLAY");
    return session;
}

Way way(const Session &session)
{
    // Qt's Wayland plugin is called "wayland", "wayland-egl" or "wayland-generic".
    return session.platform.startsWith(QLatin1String("wayland")) ? Way::notification : Way::panel;
}

bool panelUnmanaged(const Session &session)
{
    return session.platform == QLatin1String("xcb") && waylandSession(session.sessionType, session.waylandDisplay);
}

std::optional<QByteArray> startPlatform(bool chosen, const QString &sessionType, bool waylandDisplay, bool x11Display)
{
    if (chosen || !x11Display || !waylandSession(sessionType, waylandDisplay))
        return std::nullopt;
    // Wayland when XWayland does not answer after all: the alerts then notify.
    return QByteArrayLiteral("xcb;wayland");
}

} // namespace AlertSurface
