/*
 * Pins the fixed tables and small rules behind the settings window's pieces: the panes, the
 * account avatar, the status badge and the application palette. The expected values are written
 * out by hand, so a change to a table has to be made here too. Raw pane names are checked in both
 * directions, and the palette is compared with the theme's own colours for the same scheme. The
 * functions are called statically, so the tests need no set-up and can run in any order.
 */
#include "Presentation/AccountAvatarContent.h"
#include "Presentation/AppPalette.h"
#include "Presentation/SettingsPanes.h"
#include "Presentation/StatusBadgeContent.h"

#include <gtest/gtest.h>

namespace {

using Pane = SettingsPanes::Pane;

TEST(SettingsPanes, TabOrderRawValuesAndHeights)
{
    // The order counts as well as the content, because QList equality compares position by
    // position.
    EXPECT_EQ(SettingsPanes::allCases(), (QList<Pane>{Pane::general, Pane::accounts, Pane::alerts, Pane::ai, Pane::about}));
    const std::tuple<Pane, const char *, int, const char *> rows[] = {
        {Pane::general, "general", 600, "gearshape"}, {Pane::accounts, "accounts", 450, "person.crop.circle"},
        {Pane::alerts, "alerts", 640, "bell.badge"},  {Pane::ai, "ai", 590, "kavri"},
        {Pane::about, "about", 460, "info.circle"},
    };
    for (const auto &[pane, raw, height, symbol] : rows) {
        EXPECT_EQ(SettingsPanes::rawValue(pane), raw);
        // The way back from text to pane must undo rawValue, or a stored name would open another
        // pane.
        EXPECT_EQ(SettingsPanes::fromRaw(raw), pane);
        EXPECT_EQ(SettingsPanes::height(pane), height);
        EXPECT_EQ(SettingsPanes::tabSymbol(pane), symbol);
        EXPECT_EQ(SettingsPanes::screen(pane), QStringLiteral("settings.") + raw);
    }
    // Matching is exact: no case folding, no trimming, and the "settings." prefix of the screen
    // name is not accepted as a raw value.
    for (const char *other : {"General", " general", "", "settings.general", "AI"})
        EXPECT_FALSE(SettingsPanes::fromRaw(QString::fromUtf8(other))) << other;
}

TEST(AccountAvatarContent, InitialAndColour)
{
    // The empty name: "?" on indigo (5381 mod 8 = 5).
    EXPECT_EQ(AccountAvatarContent::initial(QString()), "?");
    EXPECT_EQ(AccountAvatarContent::colorName(QString()), Theme::Color::indigo);
    // Letter case changes neither.
    EXPECT_EQ(AccountAvatarContent::initial("mina"), AccountAvatarContent::initial("Mina"));
    EXPECT_EQ(AccountAvatarContent::colorName("MINA PARK"), AccountAvatarContent::colorName("mina park"));
    // A Hangul syllable stays whole; a combined emoji is one character.
    EXPECT_EQ(AccountAvatarContent::initial("한지우"), "한");
    // The emoji is four scalars (woman, skin tone, joiner, laptop), so cutting by scalar or UTF-16
    // unit would break it.
    EXPECT_EQ(AccountAvatarContent::initial("👩🏽‍💻 Dev"), "👩🏽‍💻");
}

TEST(StatusBadgeContent, KindsKeepTheirColoursAndFills)
{
    EXPECT_EQ(StatusBadgeContent::colorName(StatusBadgeContent::Kind::ok), Theme::Color::green);
    EXPECT_EQ(StatusBadgeContent::colorName(StatusBadgeContent::Kind::warning), Theme::Color::orange);
    EXPECT_EQ(StatusBadgeContent::colorName(StatusBadgeContent::Kind::off), Theme::Color::secondaryLabel);
    EXPECT_DOUBLE_EQ(StatusBadgeContent::backgroundOpacity(StatusBadgeContent::Kind::ok), 0.14);
    EXPECT_DOUBLE_EQ(StatusBadgeContent::backgroundOpacity(StatusBadgeContent::Kind::off), 0.10);
}

TEST(AppPalette, FollowsTheScheme)
{
    for (const auto scheme : {Theme::Scheme::light, Theme::Scheme::dark}) {
        const QPalette palette = AppPalette::make(scheme);
        EXPECT_EQ(palette.color(QPalette::Window), Theme::color(Theme::Color::windowBackground, scheme));
        EXPECT_EQ(palette.color(QPalette::WindowText), Theme::color(Theme::Color::label, scheme));
        EXPECT_EQ(palette.color(QPalette::Highlight), Theme::color(Theme::Color::accent, scheme));
    }
    // Dark text on light, light text on dark.
    EXPECT_LT(AppPalette::make(Theme::Scheme::light).color(QPalette::Text).lightness(), 100);
    // Lightness runs from 0 to 255, so the two bounds leave a wide gap and let the exact label
    // colour change.
    EXPECT_GT(AppPalette::make(Theme::Scheme::dark).color(QPalette::Text).lightness(), 150);
}

} // namespace
