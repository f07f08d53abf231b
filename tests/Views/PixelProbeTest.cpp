// Pixel probes on rendered pieces: the pill, the accent button, the badges, the live dot and the
// AI mark are drawn where and in the colours they must be, in both colour
// schemes and at 1× and 2×.
#include "ScreenshotRenderer.h"

#include "Presentation/BrandColor.h"
#include "Presentation/EmptyScene.h"
#include "Presentation/KavriMarkContent.h"
#include "Presentation/Theme.h"
#include "Presentation/Tone.h"
#include "Views/Meeting/EmptySceneView.h"
#include "Views/Settings/AccentButton.h"
#include "Views/Shared/HostBadge.h"
#include "Views/Shared/KavriMark.h"
#include "Views/Shared/PillButton.h"
#include "Views/Shared/ProviderBadge.h"
#include "Views/Shared/StatusPill.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// In a namespace of its own: a unity build compiles this file in one batch with
// others, whose helpers have the same names.
namespace PixelProbeTestCases {

namespace {
using Scheme = Theme::Scheme;
using ViewCatalogue::hovered;

struct Rendered {
    QImage image;
    QPoint origin; // the widget's top left in the stage, logical pixels
    qreal scale;

    // The colour at a logical point of the widget (the device pixel under it).
    QColor at(QPointF point) const
    {
        const QPointF device = (QPointF(origin) + point) * scale;
        return image.pixelColor(int(std::floor(device.x())), int(std::floor(device.y())));
    }
};

// Renders a widget on the window background of `scheme` at `scale`.
template <typename Make>
Rendered render(Make make, Scheme scheme, qreal scale)
{
    Theme::shared().setScheme(scheme);
    QWidget *made = nullptr;
    ViewCatalogue::View view{QStringLiteral("probe"), [&] { return made = make(); }, std::nullopt};
    std::unique_ptr<QWidget> stage(ScreenshotRenderer::stage(view));
    QImage image(stage->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    stage->render(&image);
    return {image, made->mapTo(stage.get(), QPoint(0, 0)), scale};
}

QColor over(const QColor &top, const QColor &bottom)
{
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance = 2)
{
    const int d = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                            std::abs(actual.blue() - expected.blue())});
    if (d <= tolerance && actual.alpha() == 255)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.name(QColor::HexArgb).toStdString() << " is not "
                                         << expected.name(QColor::HexArgb).toStdString();
}

QColor background()
{
    return Theme::shared().color(Theme::Color::windowBackground);
}

struct Combination {
    Scheme scheme;
    qreal scale;
};
const Combination combinations[] = {{Scheme::light, 1}, {Scheme::light, 2}, {Scheme::dark, 1}, {Scheme::dark, 2}};

class PixelProbe : public ::testing::Test {
protected:
    void TearDown() override { Theme::shared().setScheme(Scheme::light); }
};
} // namespace

TEST_F(PixelProbe, ProviderBadgeIsTheBrandSquareWithAWhiteMarkAndTheReverseWhenInverted)
{
    const QColor blue = *BrandColor::of(MeetingProvider::zoom);
    for (const auto &c : combinations) {
        SCOPED_TRACE(testing::Message() << int(c.scheme) << "@" << c.scale);
        const auto plain = render([] { return new ProviderBadge(MeetingProvider::zoom, 16); }, c.scheme, c.scale);
        EXPECT_TRUE(near(plain.at({2.5, 8.5}), blue));       // the square, inside its rounded edge
        EXPECT_TRUE(near(plain.at({6.5, 8.0}), Qt::white));  // the camera's body
        EXPECT_TRUE(near(plain.at({8.0, 0.2}), blue));       // the square reaches the top edge...
        EXPECT_TRUE(near(plain.at({0.3, 0.3}), background(), 40)); // ...but its corners are rounded off
        const auto inverted = render([] { return new ProviderBadge(MeetingProvider::zoom, 16, true); }, c.scheme, c.scale);
        EXPECT_TRUE(near(inverted.at({2.5, 8.5}), Qt::white));
        EXPECT_TRUE(near(inverted.at({6.5, 8.0}), blue));
    }
}

TEST_F(PixelProbe, PillIsFilledWithItsColourOrTheFaintPrimaryTint)
{
    for (const auto &c : combinations) {
        SCOPED_TRACE(testing::Message() << int(c.scheme) << "@" << c.scale);
        const QColor indigo = Theme::color(Theme::Color::indigo, c.scheme);
        const auto prominent = render(
            [&] { return new PillButton(QStringLiteral("Generate"), QStringLiteral("kavri"), PillButton::Style::filled(indigo)); },
            c.scheme, c.scale);
        EXPECT_TRUE(near(prominent.at({6, 14}), indigo));
        EXPECT_TRUE(near(prominent.at({0.2, 0.2}), background(), 30)); // capsule ends are round
        const auto subtle = render(
            [] { return new PillButton(QStringLiteral("AI Settings"), QStringLiteral("gearshape"), PillButton::Style::subtle()); },
            c.scheme, c.scale);
        EXPECT_TRUE(near(subtle.at({6, 14}), over(Theme::shared().color(Theme::Color::label, 0.07), background())));
        // Under the pointer the subtle tint darkens to 0.11 and the filled one lightens to 0.85.
        const auto subtleHovered = render(
            [] { return hovered(new PillButton(QStringLiteral("AI Settings"), QStringLiteral("gearshape"), PillButton::Style::subtle())); },
            c.scheme, c.scale);
        EXPECT_TRUE(near(subtleHovered.at({6, 14}), over(Theme::shared().color(Theme::Color::label, 0.11), background())));
        const auto prominentHovered = render(
            [&] { return hovered(new PillButton(QStringLiteral("Generate"), QStringLiteral("kavri"), PillButton::Style::filled(indigo))); },
            c.scheme, c.scale);
        QColor lighter = indigo;
        lighter.setAlphaF(0.85f);
        EXPECT_TRUE(near(prominentHovered.at({6, 14}), over(lighter, background())));
    }
}

TEST_F(PixelProbe, AccentButtonIsFilledWithTheAccentItself)
{
    // A style that shades buttons from the palette washed the accent out to a
    // pale blue under the white title.
    for (const auto &c : combinations) {
        SCOPED_TRACE(testing::Message() << int(c.scheme) << "@" << c.scale);
        const auto button = render([] { return new AccentButton(QStringLiteral("Sign In")); }, c.scheme, c.scale);
        const qreal middle = (button.image.height() / button.scale - 2 * ScreenshotRenderer::margin) / 2;
        EXPECT_TRUE(near(button.at({4, middle}), Theme::color(Theme::Color::accent, c.scheme), 3));
    }
}

TEST_F(PixelProbe, HostingCapsuleAndLiveDotUseTheirTones)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    for (const auto &c : combinations) {
        SCOPED_TRACE(testing::Message() << int(c.scheme) << "@" << c.scale);
        const auto badge = render([] { return new HostBadge(false); }, c.scheme, c.scale);
        QColor capsule = Tone::highlight();
        capsule.setAlphaF(0.13f);
        EXPECT_TRUE(near(badge.at({4, 9}), over(capsule, background())));
        // The live dot: a 6-point disc of the live green, centred on the row.
        Theme::shared().setReduceMotion(true);
        const auto pill = render([&] { return new StatusPill(start, start, true); }, c.scheme, c.scale);
        Theme::shared().setReduceMotion(false);
        const qreal ringMargin = (6 * 2.2 - 6) / 2;
        const qreal middle = (pill.image.height() / pill.scale - 2 * ScreenshotRenderer::margin) / 2;
        EXPECT_TRUE(near(pill.at({ringMargin + 3, middle}), Tone::live()));
    }
}

TEST_F(PixelProbe, AIMarkShowsTheFrontStarOpaqueAndTheRearOneTranslucent)
{
    const int side = 64;
    for (const auto &c : combinations) {
        SCOPED_TRACE(testing::Message() << int(c.scheme) << "@" << c.scale);
        const auto mark = render(
            [&] {
                auto *m = new KavriMark(true);
                m->setFixedSize(side, side);
                return m;
            },
            c.scheme, c.scale);
        const QColor ink = Theme::shared().color(Theme::Color::label);
        QColor rearInk = ink;
        rearInk.setAlphaF(0.45f);
        const auto layers = KavriMarkContent::layers(true);
        const QRectF box(0, 0, side, side);
        const QPainterPath rear = layers[0].star.path(box);
        const QPainterPath front = layers[1].star.path(box);
        int probed = 0;
        // Probe every point whose surroundings lie wholly inside or outside each
        // star, so antialiased edges never decide.
        for (qreal y = 2; y < side - 2; y += 3)
            for (qreal x = 2; x < side - 2; x += 3) {
                const QRectF around(x - 1.5, y - 1.5, 3, 3);
                const auto state = [&](const QPainterPath &p) {
                    return p.contains(around) ? 1 : (p.intersects(around) ? -1 : 0);
                };
                const int inFront = state(front), inRear = state(rear);
                if (inFront < 0 || inRear < 0)
                    continue;
                const QColor expected = inFront ? ink : (inRear ? over(rearInk, background()) : background());
                EXPECT_TRUE(near(mark.at({x, y}), expected, 3)) << "at " << x << ", " << y;
                ++probed;
            }
        EXPECT_GT(probed, 200);
    }
}

TEST_F(PixelProbe, TwoColourScenesShowBothColours)
{
    // The moon in indigo with yellow stars; the umbrella's canopy in orange
    // with its pole in the secondary colour; the boat's sails teal, its hull blue.
    struct Case {
        const char *symbol;
        bool finished;
    };
    const Case cases[] = {{"moon.stars.fill", true}, {"party.popper.fill", true}, {"sailboat.fill", false}};
    Theme::shared().setReduceMotion(true);
    for (const Case &c : cases) {
        const QList<EmptyScene> &scenes = c.finished ? EmptyScene::finished() : EmptyScene::free();
        const auto scene = std::find_if(scenes.begin(), scenes.end(),
                                        [&](const EmptyScene &s) { return s.main.symbol == QLatin1String(c.symbol); });
        ASSERT_NE(scene, scenes.end()) << c.symbol;
        for (const Combination &combination : combinations) {
            const Rendered shot = render([&] { return new EmptySceneView(*scene); }, combination.scheme, combination.scale);
            for (const EmptyScene::Tint &tint : scene->main.colors) {
                const QColor wanted = tint.resolved();
                int count = 0;
                for (int y = 0; y < shot.image.height(); ++y)
                    for (int x = 0; x < shot.image.width(); ++x)
                        count += near(shot.image.pixelColor(x, y), wanted, 6) ? 1 : 0;
                EXPECT_GE(count, 4 * combination.scale * combination.scale)
                    << c.symbol << ": no pixel in " << wanted.name().toStdString();
            }
        }
    }
    Theme::shared().setReduceMotion(false);
}

} // namespace PixelProbeTestCases
