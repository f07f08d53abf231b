// The colour scheme and reduced motion read from a desktop portal on a real
// (private) session bus, and followed when the desktop changes them.
#include "testkit/FakeDesktopPortal.h"

#include "Platform/DesktopSettingsPortal.h"
#include "Platform/PortalColorSchemeSource.h"
#include "Platform/PortalReducedMotionSource.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace QuorvantaTest;
using Scheme = ColorSchemeSource::Scheme;

namespace {
const QString appearance = QStringLiteral("org.freedesktop.appearance");

// Runs the event loop until `done` holds or two seconds pass.
template <typename Done>
bool waitFor(Done done)
{
    QDeadlineTimer deadline(2000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}
} // namespace

TEST(DesktopPortal, ColourSchemeIsReadAtStartAndFollowedLive)
{
    FakeDesktopPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    portal.set(appearance, QStringLiteral("color-scheme"), 1u, false);

    PortalColorSchemeSource source;
    EXPECT_EQ(source.current(), Scheme::dark);
    QList<Scheme> changes;
    source.start([&](Scheme scheme) { changes.append(scheme); });

    portal.set(appearance, QStringLiteral("color-scheme"), 2u);
    ASSERT_TRUE(waitFor([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(changes, QList<Scheme>{Scheme::light});
    EXPECT_EQ(source.current(), Scheme::light);
    // Other settings and an unchanged scheme announce nothing.
    portal.set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    portal.set(appearance, QStringLiteral("color-scheme"), 2u);
    portal.set(appearance, QStringLiteral("color-scheme"), 1u);
    ASSERT_TRUE(waitFor([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes, (QList<Scheme>{Scheme::light, Scheme::dark}));
}

TEST(DesktopPortal, ReducedMotionFollowsWhicheverDesktopSettingAsksForIt)
{
    FakeDesktopPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    // Keys the portal does not have are answered with an error and read as unknown.
    PortalReducedMotionSource source;
    EXPECT_FALSE(source.reduceMotion());
    QList<bool> changes;
    source.start([&](bool reduce) { changes.append(reduce); });

    portal.set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(waitFor([&] { return changes.size() == 1; }));
    EXPECT_TRUE(source.reduceMotion());
    portal.set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(waitFor([&] { return changes.size() == 2; }));
    EXPECT_FALSE(source.reduceMotion());
    portal.set(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), 0.0);
    ASSERT_TRUE(waitFor([&] { return changes.size() == 3; }));
    EXPECT_EQ(changes, (QList<bool>{true, false, true}));

    // A new source reads the current state at start.
    portal.set(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), 1.0, false);
    portal.set(appearance, QStringLiteral("reduced-motion"), 1u, false);
    EXPECT_TRUE(PortalReducedMotionSource().reduceMotion());
}

TEST(DesktopPortal, UnknownKeyReadsAsNone)
{
    FakeDesktopPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    DesktopSettingsPortal settings;
    ASSERT_TRUE(settings.isAvailable());
    EXPECT_EQ(settings.read(appearance, QStringLiteral("no-such-key")), std::nullopt);
    portal.set(appearance, QStringLiteral("color-scheme"), 1u, false);
    EXPECT_EQ(settings.read(appearance, QStringLiteral("color-scheme")), QVariant(1u));
}
