/*
 * Checks how an alert's surface is chosen from the kind of desktop session. One table covers a
 * running app: its platform and the session's signs decide between a panel and a notification, and
 * whether the panel is unmanaged. The other covers the step before, where startPlatform either
 * proposes a platform list or leaves the choice alone. All inputs are passed as plain values, so
 * the results do not depend on the desktop the tests run on.
 */
#include "Alerts/AlertSurface.h"

#include <gtest/gtest.h>

namespace AlertSurfaceTestCases {

using AlertSurface::Session;
using AlertSurface::Way;

TEST(AlertSurface, EachKindOfSessionGetsThePanelWhereItCanShowWithoutTheKeyboard)
{
    // Each session as a desktop starts it, with the platform the app then
    // runs on (its own choice at start, below, or the user's).
    struct Case {
        const char *name;
        Session session;
        Way way;
        bool unmanaged;
    };
    const QString x11 = QStringLiteral("x11");
    const QString wayland = QStringLiteral("wayland");
    const QString xcb = QStringLiteral("xcb");
    // A panel is unmanaged when the platform is xcb and either the session type or a Wayland
    // display points to Wayland; one sign is enough. On a Wayland platform the answer is a
    // notification even if an X11 display exists.
    const Case cases[] = {
        {"X11 session", {xcb, x11, false, true}, Way::panel, false},
        {"X11 session without a session type", {xcb, {}, false, true}, Way::panel, false},
        {"GNOME's Wayland session, through XWayland", {xcb, wayland, true, true}, Way::panel, true},
        {"Wayland display without a session type, through XWayland", {xcb, {}, true, true}, Way::panel, true},
        {"Wayland session type alone, through XWayland", {xcb, wayland, false, true}, Way::panel, true},
        {"Wayland without XWayland (sway without it)", {wayland, wayland, true, false}, Way::notification, false},
        {"the user chose Wayland beside XWayland", {wayland, wayland, true, true}, Way::notification, false},
        {"Qt's Wayland plugin under its other names", {QStringLiteral("wayland-egl"), wayland, true, false},
         Way::notification, false},
        {"tests: offscreen", {QStringLiteral("offscreen"), {}, false, false}, Way::panel, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AlertSurface::way(c.session), c.way) << c.name;
        EXPECT_EQ(AlertSurface::panelUnmanaged(c.session), c.unmanaged) << c.name;
    }
}

TEST(AlertSurface, AWaylandSessionWithXWaylandStartsOnX11UnlessThePlatformWasChosen)
{
    struct Case {
        const char *name;
        bool chosen;
        QString sessionType;
        bool waylandDisplay;
        bool x11Display;
        std::optional<QByteArray> platform;
    };
    const QString wayland = QStringLiteral("wayland");
    // Qt tries the platforms in such a list from left to right, so Wayland remains the fallback if
    // xcb cannot load.
    const QByteArray xcbFirst = QByteArrayLiteral("xcb;wayland");
    // The list is proposed only when a sign of Wayland and an X11 display are both present and
    // nobody chose a platform; std::nullopt means no proposal.
    const Case cases[] = {
        {"Wayland session with XWayland", false, wayland, true, true, xcbFirst},
        {"Wayland display alone, with XWayland", false, {}, true, true, xcbFirst},
        {"Wayland session type alone, with XWayland", false, wayland, false, true, xcbFirst},
        {"Wayland without XWayland", false, wayland, true, false, std::nullopt},
        {"the user's own choice", true, wayland, true, true, std::nullopt},
        {"X11 session", false, QStringLiteral("x11"), false, true, std::nullopt},
        {"no display at all", false, {}, false, false, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AlertSurface::startPlatform(c.chosen, c.sessionType, c.waylandDisplay, c.x11Display), c.platform)
            << c.name;
}

} // namespace AlertSurfaceTestCases
