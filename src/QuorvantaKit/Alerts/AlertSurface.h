#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where a meeting's alert can show besides its sound, for the kind of
// session the app runs in.
//
// The alert panel must never take the keyboard from the window the user
// types in. A Wayland compositor gives each new window of its own clients
// the keyboard and places it where it likes (Qt has no surface role that
// stays out of the focus), so a Wayland client shows no panel: its
// notification carries the panel's actions instead. An X11 window is placed
// where the app puts it and, asking for no focus, gets none: on an X server
// through the window manager, under a Wayland compositor (XWayland) as a
// window the compositor does not manage, which it neither places nor focuses.
// So in a Wayland session that has XWayland the app runs on X11, unless the
// user chose a platform.
namespace AlertSurface {

enum class Way { panel, notification };

// What decides it: the Qt platform the app runs on ("xcb", "wayland",
// "offscreen"...), XDG_SESSION_TYPE, and whether WAYLAND_DISPLAY and DISPLAY
// are set.
struct Session {
    QString platform;
    QString sessionType;
    bool waylandDisplay = false;
    bool x11Display = false;

    // The running app's session.
    static Session current();
};

// A panel, or the notification with the panel's actions.
Way way(const Session &session);

// Whether the panel is an X11 window inside a Wayland session: there it is
// left unmanaged (override-redirect), as the compositor would otherwise give
// it the keyboard.
bool panelUnmanaged(const Session &session);

// The Qt platforms the app asks for at start, in the order Qt tries them
// (QT_QPA_PLATFORM's list), before one is loaded; none leaves Qt's own choice. `chosen` is whether the user chose one
// (QT_QPA_PLATFORM or -platform).
std::optional<QByteArray> startPlatform(bool chosen, const QString &sessionType, bool waylandDisplay, bool x11Display);

} // namespace AlertSurface
