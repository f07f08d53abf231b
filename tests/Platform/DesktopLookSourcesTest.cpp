#include "Platform/DesktopSettingsPortal.h"
#include "Platform/PortalColorSchemeSource.h"
#include "Platform/PortalReducedMotionSource.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

using Scheme = ColorSchemeSource::Scheme;

TEST(PortalColorSchemeSource, PortalPreferenceWinsAndNoPreferenceFollowsThePalette)
{
    const QColor lightWindow(239, 239, 239);
    const QColor darkWindow(42, 42, 46);
    struct Case {
        std::optional<uint> portal;
        QColor window;
        Scheme expected;
    };
    const Case cases[] = {
        {1u, lightWindow, Scheme::dark},          // prefer dark, whatever the palette
        {2u, darkWindow, Scheme::light},          // prefer light
        {0u, darkWindow, Scheme::dark},           // no preference: the palette decides
        {0u, lightWindow, Scheme::light},
        {std::nullopt, darkWindow, Scheme::dark}, // no portal
        {std::nullopt, lightWindow, Scheme::light},
        {7u, darkWindow, Scheme::dark},           // an unknown value counts as no preference
    };
    for (const auto &c : cases)
        EXPECT_EQ(PortalColorSchemeSource::resolve(c.portal, c.window), c.expected)
            << (c.portal ? int(*c.portal) : -1) << " " << c.window.name().toStdString();
}

TEST(PortalReducedMotionSource, AnyDesktopSettingThatAsksForLessMotionWins)
{
    using S = PortalReducedMotionSource::Settings;
    struct Case {
        S settings;
        bool reduce;
    };
    const Case cases[] = {
        {S{}, false},                                   // nothing known: motion on
        {S{1u, std::nullopt, std::nullopt}, true},      // portal: reduce
        {S{0u, true, 1.0}, false},
        {S{std::nullopt, false, std::nullopt}, true},   // GNOME animations off
        {S{std::nullopt, true, std::nullopt}, false},
        {S{std::nullopt, std::nullopt, 0.0}, true},     // KDE factor 0: instant
        {S{std::nullopt, std::nullopt, 0.5}, false},    // faster, not off
        {S{0u, true, 0.0}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PortalReducedMotionSource::resolve(c.settings), c.reduce);
}

TEST(DesktopSettingsPortal, UnwrapsTheValueFromEveryVariantLayer)
{
    // The portal's old Read method wraps the value in one variant more than ReadOne.
    const QVariant once = QVariant::fromValue(QDBusVariant(QVariant(1u)));
    const QVariant twice = QVariant::fromValue(QDBusVariant(once));
    EXPECT_EQ(DesktopSettingsPortal::unwrap(once), QVariant(1u));
    EXPECT_EQ(DesktopSettingsPortal::unwrap(twice), QVariant(1u));
    EXPECT_EQ(DesktopSettingsPortal::unwrap(QVariant(true)), QVariant(true));
}

TEST(DesktopSettingsPortal, WithoutAPortalReadsGiveNone)
{
    // Test programs run without the desktop portal on their bus.
    DesktopSettingsPortal portal;
    if (portal.isAvailable())
        GTEST_SKIP() << "a desktop portal is running";
    EXPECT_EQ(portal.read(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")), std::nullopt);
}
