// The rules the shared view pieces follow: avatar colours and initials, brand
// colours, badge marks, button tints, the copy confirmation and the section
// header's texts.
#include "Presentation/AvatarStackContent.h"
#include "Presentation/BrandColor.h"
#include "Presentation/ButtonStyle.h"
#include "Presentation/CopyConfirmation.h"
#include "Presentation/DisclosureHeaderContent.h"
#include "Presentation/ProviderBadgeContent.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The expected indices fit hash = hash * 33 + scalar, starting at 5381, then mod 8. For "a" that
// is 177573 + 97 = 177670, and 177670 mod 8 = 6, which is green. The empty key keeps the start
// value and gives 5.
TEST(AvatarStackContent, ColourIsDjb2OverUnicodeScalarsIntoTheEightColourPalette)
{
    struct Case {
        QString key;
        int index;
        Theme::Color color;
    };
    // Since 33 mod 8 is 1, an index can be checked by hand: 5 plus the sum of the scalars, mod 8.
    // Forty times "x" adds 40 * 120 = 4800, a multiple of 8, so the index stays 5. Wrapping at
    // 2^32 leaves the result alone, because 8 divides 2^32.
    const Case cases[] = {
        {QString(), 5, Theme::Color::indigo},
        {QStringLiteral("a"), 6, Theme::Color::green},
        {QStringLiteral("alice@example.com"), 4, Theme::Color::teal},
        {QStringLiteral("bob@example.org"), 2, Theme::Color::pink},
        // One scalar, not its two UTF-16 units (which would give index 2).
        {QString::fromUtf8("😀"), 5, Theme::Color::indigo},
        {QString::fromUtf8("zoë@예시.kr"), 0, Theme::Color::blue},
        // Long enough that the hash wraps around 2^32 many times.
        {QString(40, QLatin1Char('x')), 5, Theme::Color::indigo},
    };
    for (const auto &c : cases) {
        // Index and colour are checked apart, so a reordered palette fails on the colour while the
        // hash still passes.
        EXPECT_EQ(AvatarStackContent::paletteIndex(c.key), c.index) << c.key.toStdString();
        EXPECT_EQ(AvatarStackContent::colorName(c.key), c.color) << c.key.toStdString();
    }
    // Callers lower-case the address, so both spellings get one colour.
    EXPECT_EQ(AvatarStackContent::color(QStringLiteral("ALICE@EXAMPLE.COM").toLower()),
              AvatarStackContent::color(QStringLiteral("alice@example.com")));
}

// The name is trimmed first and used if anything is left; otherwise the address supplies the
// letter, and "?" stands in when both are empty. The result is upper-cased, so "  bob smith "
// gives "B".
TEST(AvatarStackContent, InitialIsTheFirstGraphemeOfTheNameElseOfTheAddress)
{
    struct Case {
        std::optional<QString> name;
        QString email;
        QString initial;
    };
    const Case cases[] = {
        {QStringLiteral("  bob smith "), QStringLiteral("x@y"), QStringLiteral("B")},
        {QStringLiteral("\n\tzed"), QStringLiteral("x@y"), QStringLiteral("Z")},
        {QStringLiteral("   "), QStringLiteral("carol@example.com"), QStringLiteral("C")},
        {std::nullopt, QStringLiteral("dave@example.com"), QStringLiteral("D")},
        {QString(), QString(), QStringLiteral("?")},
        {QStringLiteral("  "), QString(), QStringLiteral("?")},
        {QString::fromUtf8("e\u0301mile"), QString(), QString::fromUtf8("E\u0301")}, // combining accent stays
        {QString::fromUtf8("김민수"), QString(), QString::fromUtf8("김")},
        {QString::fromUtf8("👩‍💻 dev"), QString(), QString::fromUtf8("👩‍💻")}, // one grapheme of several scalars
    };
    for (const auto &c : cases) {
        Attendee attendee;
        attendee.name = c.name;
        attendee.email = c.email;
        EXPECT_EQ(AvatarStackContent::initial(attendee), c.initial) << c.email.toStdString();
    }
}

TEST(AvatarStackContent, FacesOverlapByThreeTenthsAndThinBordersAtSmallSizes)
{
    // The border changes somewhere above 18 and at 20 or below; these two sizes hold the limit
    // from both sides.
    EXPECT_DOUBLE_EQ(AvatarStackContent::borderWidth(18), 1.0);
    EXPECT_DOUBLE_EQ(AvatarStackContent::borderWidth(20), 1.5);
    // The spacing is negative so that neighbours overlap: 20 * 0.3 = 6 points.
    EXPECT_DOUBLE_EQ(AvatarStackContent::spacing(20), -6.0);
}

// A service without a brand colour answers nullopt rather than some default colour, and callers
// have to handle that.
TEST(BrandColor, SixBrandedServicesAndNoneForOther)
{
    struct Case {
        MeetingProvider provider;
        std::optional<QColor> color;
    };
    const Case cases[] = {
        {MeetingProvider::googleMeet, QColor::fromRgbF(0, 0.67f, 0.28f)},
        {MeetingProvider::zoom, QColor::fromRgbF(0.04f, 0.36f, 1)},
        {MeetingProvider::teams, QColor::fromRgbF(0.36f, 0.37f, 0.78f)},
        {MeetingProvider::webex, QColor::fromRgbF(0.03f, 0.62f, 0.82f)},
        {MeetingProvider::chime, QColor::fromRgbF(0.24f, 0.55f, 0.9f)},
        {MeetingProvider::slack, QColor::fromRgbF(0.29f, 0.08f, 0.29f)},
        {MeetingProvider::other, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BrandColor::of(c.provider), c.color) << c.provider.rawValue().toStdString();
        // The badge draws its square exactly for the services that have a brand colour, so a
        // colour added to one table must show up in the other.
        EXPECT_EQ(ProviderBadgeContent::hasSquare(c.provider), c.color.has_value());
    }
}

TEST(Tone, NamesTheSystemColoursByMeaningInTheCurrentScheme)
{
    // The tones take no scheme argument, so they are compared with the shared theme's current
    // colours and hold whichever scheme is set.
    const Theme &theme = Theme::shared();
    EXPECT_EQ(Tone::error(), theme.color(Theme::Color::red));
    EXPECT_EQ(Tone::warning(), theme.color(Theme::Color::orange));
    // Highlight and warning are one colour, as are live and success below; changing one alone
    // breaks the pair.
    EXPECT_EQ(Tone::highlight(), Tone::warning());
    EXPECT_EQ(Tone::success(), theme.color(Theme::Color::green));
    EXPECT_EQ(Tone::live(), Tone::success());
}

TEST(ProviderBadgeContent, MarkPerService)
{
    using Mark = ProviderBadgeContent::Mark;
    using Kind = Mark::Kind;
    struct Case {
        MeetingProvider provider;
        Mark mark;
    };
    // Both meeting services with a camera symbol use 0.5, while the service without a square uses
    // 0.7 for the same symbol. Comparing whole marks means kind, text, size and weight must all
    // agree.
    const Case cases[] = {
        {MeetingProvider::teams, {Kind::letter, QStringLiteral("T"), 0.66, QFont::Black}},
        {MeetingProvider::webex, {Kind::letter, QStringLiteral("W"), 0.66, QFont::Black}},
        {MeetingProvider::chime, {Kind::letter, QStringLiteral("C"), 0.66, QFont::Black}},
        {MeetingProvider::slack, {Kind::symbol, QStringLiteral("number"), 0.6, QFont::Black}},
        {MeetingProvider::googleMeet, {Kind::symbol, QStringLiteral("video.fill"), 0.5, QFont::DemiBold}},
        {MeetingProvider::zoom, {Kind::symbol, QStringLiteral("video.fill"), 0.5, QFont::DemiBold}},
        {MeetingProvider::other, {Kind::symbol, QStringLiteral("video.fill"), 0.7, QFont::DemiBold}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProviderBadgeContent::mark(c.provider), c.mark) << c.provider.rawValue().toStdString();
    // The radius grows with the badge: 16 * 0.26 = 4.16. A tolerance is used because the product
    // need not be exact in binary.
    EXPECT_NEAR(ProviderBadgeContent::cornerRadius(16), 4.16, 1e-9);
}

TEST(ButtonStyle, GlyphSizeAndHoverTints)
{
    // The glyph takes 0.46 of the button's size: 24 * 0.46 = 11.04.
    EXPECT_NEAR(ButtonStyle::iconGlyphSize(24), 11.04, 1e-9);
    EXPECT_DOUBLE_EQ(ButtonStyle::iconHoverOpacity(false), 0.0);
    EXPECT_DOUBLE_EQ(ButtonStyle::iconHoverOpacity(true), 0.08);
    using S = ButtonStyle::PillStyle;
    struct Case {
        S style;
        bool hovering;
        qreal opacity;
    };
    // Hovering works in opposite directions: a prominent pill fades from 1.0 to 0.85, a subtle one
    // strengthens from 0.07 to 0.11.
    const Case cases[] = {{S::prominent, false, 1.0}, {S::prominent, true, 0.85}, {S::subtle, false, 0.07}, {S::subtle, true, 0.11}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ButtonStyle::pillBackgroundOpacity(c.style, c.hovering), c.opacity);
}

// The clock is passed in, so no test waits. A tap at t sets the mark and plans a reset at t + 1500
// ms, and a later tap does not cancel a reset that is already planned.
TEST(CopyConfirmation, EveryTapResetsOnItsOwnOneAndAHalfSecondsLater)
{
    const CopyConfirmation::Time t0{};
    struct Case {
        std::vector<std::chrono::milliseconds> taps;
        std::chrono::milliseconds at;
        bool copied;
    };
    // The end is exclusive: the mark still shows at 1499 ms and is gone at 1500 ms. With taps at 0
    // and 1000 ms, the first tap's reset at 1500 ms clears the mark, although the second tap is
    // then only 500 ms old.
    const Case cases[] = {
        {{}, 0ms, false},
        {{0ms}, 0ms, true},
        {{0ms}, 1499ms, true},
        {{0ms}, 1500ms, false},
        // A second tap 1 s later does not postpone the first tap's reset...
        {{0ms, 1000ms}, 1400ms, true},
        {{0ms, 1000ms}, 1600ms, false},
        // ...and its own reset finds the mark already gone.
        {{0ms, 1000ms}, 2600ms, false},
        // A tap after an earlier reset shows the mark again for its own time.
        {{0ms, 2000ms}, 2100ms, true},
        {{0ms, 2000ms}, 3500ms, false},
    };
    for (const auto &c : cases) {
        // A fresh object for each row, since taps pile up in it and would leak into the next case.
        CopyConfirmation confirmation;
        for (auto tap : c.taps)
            confirmation.tap(t0 + tap);
        EXPECT_EQ(confirmation.isCopied(t0 + c.at), c.copied) << c.taps.size() << " taps, at " << c.at.count();
    }
}

TEST(DisclosureHeaderContent, StateDecidesTooltipChevronAndTint)
{
    EXPECT_EQ(DisclosureHeaderContent::tooltip(false), QStringLiteral("Expand"));
    EXPECT_EQ(DisclosureHeaderContent::tooltip(true), QStringLiteral("Collapse"));
    EXPECT_DOUBLE_EQ(DisclosureHeaderContent::chevronDegrees(false), 0);
    // The chevron turns a quarter circle on opening, so one symbol serves both states.
    EXPECT_DOUBLE_EQ(DisclosureHeaderContent::chevronDegrees(true), 90);
    EXPECT_DOUBLE_EQ(DisclosureHeaderContent::backgroundOpacity(false), 0.04);
    EXPECT_DOUBLE_EQ(DisclosureHeaderContent::backgroundOpacity(true), 0.08);
    // Zero is written out as "0" rather than left blank.
    EXPECT_EQ(DisclosureHeaderContent::countText(0), QStringLiteral("0"));
}
