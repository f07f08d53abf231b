/*
 * Tests the shared theme: its colours per scheme, its fonts, and how it follows the desktop's
 * colour scheme and reduced-motion setting. Fake sources stand in for the desktop; a test keeps a
 * shared Line to each fake, changes the setting through it and watches the theme's values and
 * signals. The theme is one object for the whole process, so the fixture puts it back after each
 * test. The motion helpers read the same theme, which is why they are tested here too.
 */
#include "Presentation/Motion.h"
#include "Presentation/Theme.h"

#include "testkit/FakeDesktopLook.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

using namespace QuorvantaTest;
using Scheme = Theme::Scheme;

namespace {
// The list is kept by hand; a colour left out of it is not covered by the light and dark check.
const Theme::Color allColors[] = {
    Theme::Color::red,    Theme::Color::orange,        Theme::Color::yellow,         Theme::Color::green,
    Theme::Color::blue,   Theme::Color::purple,        Theme::Color::pink,           Theme::Color::teal,
    Theme::Color::indigo, Theme::Color::brown,         Theme::Color::gray,           Theme::Color::label,
    Theme::Color::secondaryLabel, Theme::Color::tertiaryLabel, Theme::Color::separator,
    Theme::Color::windowBackground, Theme::Color::controlBackground, Theme::Color::accent,
};

// Tests that touch the shared theme need this fixture, or their scheme and fakes would carry over
// into the next test.
struct ThemeTest : ::testing::Test {
    void TearDown() override
    {
        // The sources go first, because setSources can itself change the scheme; the plain values
        // set after it then stand.
        Theme::shared().setSources(nullptr, nullptr);
        Theme::shared().setScheme(Scheme::light);
        Theme::shared().setReduceMotion(false);
    }
};
} // namespace

TEST_F(ThemeTest, EveryColourHasItsOwnLightAndDarkValue)
{
    for (auto color : allColors) {
        const QColor light = Theme::color(color, Scheme::light);
        const QColor dark = Theme::color(color, Scheme::dark);
        EXPECT_TRUE(light.isValid() && dark.isValid());
        // Equal values in both schemes would mean that a colour was entered for one scheme and
        // copied to the other. The number printed is the enum value.
        EXPECT_NE(light, dark) << int(color);
    }
    // Text stays readable on its window background in both schemes.
    for (auto scheme : {Scheme::light, Scheme::dark}) {
        const int text = Theme::color(Theme::Color::label, scheme).lightness();
        const int window = Theme::color(Theme::Color::windowBackground, scheme).lightness();
        // On the 0 to 255 scale, the gap is taken without sign because text is darker than its
        // window in one scheme and lighter in the other.
        EXPECT_GT(std::abs(text - window), 150);
    }
}

TEST_F(ThemeTest, FollowsTheColourSchemeSourceAndAnnouncesOnlyRealChanges)
{
    // The test and the fake share this Line, so the test can still change the setting after the
    // theme has taken over the source itself.
    auto scheme = std::make_shared<FakeColorSchemeSource::Line>();
    scheme->scheme = Scheme::dark;
    auto motion = std::make_shared<FakeReducedMotionSource::Line>();
    Theme &theme = Theme::shared();
    int changed = 0;
    QList<bool> motionChanges;
    // Ends both connections when the test body returns. The lambdas hold references to locals, and
    // TearDown changes the theme after those locals are gone. It is declared after them, so it is
    // destroyed before them.
    QObject context;
    QObject::connect(&theme, &Theme::changed, &context, [&] { ++changed; });
    QObject::connect(&theme, &Theme::reduceMotionChanged, &context, [&](bool reduce) { motionChanges.append(reduce); });

    theme.setSources(std::make_unique<FakeColorSchemeSource>(scheme), std::make_unique<FakeReducedMotionSource>(motion));
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.color(Theme::Color::red), Theme::color(Theme::Color::red, Scheme::dark));
    // The theme was light and the source says dark, so installing the sources is itself one
    // change.
    EXPECT_EQ(changed, 1);

    scheme->set(Scheme::dark);
    // A source that reports the scheme already in use must not make the views repaint.
    EXPECT_EQ(changed, 1);
    scheme->set(Scheme::light);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(theme.color(Theme::Color::red), Theme::color(Theme::Color::red, Scheme::light));

    // This question is needed before the change below: it is what makes the theme start following
    // the motion source.
    EXPECT_FALSE(theme.reduceMotion());
    motion->set(true);
    EXPECT_TRUE(theme.reduceMotion());
    EXPECT_EQ(motionChanges, QList<bool>{true});
}

TEST_F(ThemeTest, TheMotionSettingIsReadWhenFirstAskedAndFollowedFromThen)
{
    auto scheme = std::make_shared<FakeColorSchemeSource::Line>();
    auto motion = std::make_shared<FakeReducedMotionSource::Line>();
    motion->reduce = true;
    Theme &theme = Theme::shared();
    QList<bool> motionChanges;
    QObject context;
    QObject::connect(&theme, &Theme::reduceMotionChanged, &context, [&](bool reduce) { motionChanges.append(reduce); });

    theme.setSources(std::make_unique<FakeColorSchemeSource>(scheme), std::make_unique<FakeReducedMotionSource>(motion));
    // Installing the source attaches no handler; the first call to reduceMotion does.
    EXPECT_FALSE(motion->handler) << "the source is followed before anyone asked";
    // A change before the first question: the question reads the value of now.
    motion->set(false);
    motion->set(true);
    EXPECT_TRUE(theme.reduceMotion());
    // The first answer is a reading, not a change, so it sends no signal even though the setting
    // is on.
    EXPECT_TRUE(motionChanges.isEmpty());

    // From then on every change of the desktop's setting reaches the views.
    motion->set(false);
    EXPECT_FALSE(theme.reduceMotion());
    EXPECT_TRUE(Motion::animates());
    motion->set(true);
    // Changes after the first question do arrive, one signal each and in order.
    EXPECT_EQ(motionChanges, (QList<bool>{false, true}));
    EXPECT_FALSE(Motion::animates());

    // New sources are read afresh.
    auto calm = std::make_shared<FakeReducedMotionSource::Line>();
    // The earlier answer was true; asking again must consult the new source, whose setting is off,
    // and not a remembered value.
    theme.setSources(std::make_unique<FakeColorSchemeSource>(scheme), std::make_unique<FakeReducedMotionSource>(calm));
    EXPECT_FALSE(theme.reduceMotion());
}

TEST_F(ThemeTest, OpacityMultipliesTheColoursOwnAlpha)
{
    const Theme &theme = Theme::shared();
    // The label colour is opaque, so the factor comes through unchanged. The tolerance leaves room
    // for alpha rounded to steps of 1/255, about 0.004.
    EXPECT_NEAR(theme.color(Theme::Color::label, 0.08).alphaF(), 0.08, 0.005);
    const qreal secondary = Theme::color(Theme::Color::secondaryLabel, Scheme::light).alphaF();
    // A colour that is already translucent keeps its own alpha as a factor; replacing it with 0.5
    // would make it too strong.
    EXPECT_NEAR(theme.color(Theme::Color::secondaryLabel, 0.5).alphaF(), secondary * 0.5, 0.005);
}

TEST_F(ThemeTest, FontSizesAreLogicalPixels)
{
    const QFont font = Theme::font(12, QFont::DemiBold);
    // Points are 1/72 inch and logical pixels 1/96 inch, so 12 pixels become 12 * 72 / 96 = 9
    // points.
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.0);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(Theme::font(10.5).pointSizeF(), 10.5 * 0.75);
}

// Text measured without a widget is as large as a widget on the screen draws
// it, also when the application's font was made at another resolution (as
// Qt's Wayland platform makes it, before it knows the first screen).
TEST_F(ThemeTest, FontsMeasureAsTheScreenDrawsThem)
{
    const QFont saved = QGuiApplication::font();
    const int screenDpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    // An image serves as a paint device of chosen resolution; one pixel is enough, since nothing
    // is drawn. QImage counts dots per metre and an inch is 0.0254 m, so 96 dpi becomes 3780.
    const auto device = [](int dpi) {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        return image;
    };
    const QImage screen = device(screenDpi);
    for (const int dpi : {screenDpi, 100, 120}) {
        SCOPED_TRACE(dpi);
        const QImage made = device(dpi);
        // Building the font for a device gives it that device's resolution. The first round uses
        // the screen's own value; 100 and 120 imitate an application font made elsewhere.
        QGuiApplication::setFont(QFont(saved, &made));
        for (const qreal size : {11.0, 13.0, 17.0}) {
            const QFont font = Theme::font(size);
            // Metrics without a device use the resolution the font carries, the others use the
            // screen's. They agree only if Theme::font does not pass on the application font's
            // resolution.
            EXPECT_DOUBLE_EQ(QFontMetricsF(font).height(), QFontMetricsF(font, &screen).height()) << size;
            EXPECT_DOUBLE_EQ(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Join Google Meet")),
                             QFontMetricsF(font, &screen).horizontalAdvance(QStringLiteral("Join Google Meet")))
                << size;
        }
    }
    // The application font is global, and the fixture does not restore it. The checks above are
    // EXPECTs, so a failing one still reaches this line.
    QGuiApplication::setFont(saved);
}

TEST_F(ThemeTest, NoSpringWhileTheDesktopAsksForReducedMotion)
{
    Theme::shared().setReduceMotion(false);
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(Motion::springUnlessReduced().has_value());
    EXPECT_EQ(Motion::springUnlessReduced()->durationMs, Motion::spring().durationMs);
    Theme::shared().setReduceMotion(true);
    EXPECT_FALSE(Motion::animates());
    // No value at all, rather than a very short spring, tells the caller to skip the animation.
    EXPECT_EQ(Motion::springUnlessReduced(), std::nullopt);
}
