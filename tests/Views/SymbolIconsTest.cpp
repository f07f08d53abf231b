#include "Views/Shared/SymbolIcons.h"

#include "Presentation/EmptyScene.h"

#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#ifndef QV_SOURCE_DIR
#error QV_SOURCE_DIR must name the source folder of the library
#endif

namespace {
// Every symbol name written in the library's sources as u"…"_symbol.
QSet<QString> symbolsUsedInSources()
{
    QSet<QString> used;
    static const QRegularExpression literal(QStringLiteral(R"re(u"([^"]+)"_symbol)re"));
    QDirIterator it(QStringLiteral(QV_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = literal.globalMatch(text); match.hasNext();)
            used.insert(match.next().captured(1));
    }
    return used;
}

bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}
} // namespace

TEST(SymbolIcons, EverySymbolTheSourcesNameIsRegistered)
{
    const QSet<QString> used = symbolsUsedInSources();
    for (const QString &symbol : used)
        EXPECT_TRUE(SymbolIcons::contains(symbol)) << symbol.toStdString() << " is used but not registered";
}

TEST(SymbolIcons, EveryRegisteredSymbolDrawsWithoutAnIconTheme)
{
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
    const QStringList symbols = SymbolIcons::symbols();
    EXPECT_GE(symbols.size(), 70);
    for (const QString &symbol : symbols) {
        SCOPED_TRACE(symbol.toStdString());
        EXPECT_TRUE(QFile::exists(SymbolIcons::resourcePath(symbol)));
        const QIcon icon = SymbolIcons::icon(symbol);
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(hasInk(icon.pixmap(QSize(16, 16)).toImage()));
        const QPixmap twice = SymbolIcons::tinted(symbol, 16, Qt::red, 2.0);
        EXPECT_EQ(twice.size(), QSize(32, 32));
        EXPECT_DOUBLE_EQ(twice.devicePixelRatio(), 2.0);
        EXPECT_TRUE(hasInk(twice.toImage()));
    }
}

TEST(SymbolIcons, UnknownSymbolsGiveNothing)
{
    EXPECT_FALSE(SymbolIcons::contains(QStringLiteral("Calendar")));
    EXPECT_TRUE(SymbolIcons::icon(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_TRUE(SymbolIcons::tinted(QStringLiteral("no.such.symbol"), 16, Qt::black, 1).isNull());
    EXPECT_TRUE(SymbolIcons::resourcePath(QStringLiteral("no.such.symbol")).isEmpty());
}

TEST(SymbolIcons, TintTurnsBlackIntoTheColourAndCutsOutWhiteDetails)
{
    // The check of "checkmark.circle.fill" is white on the filled circle: it
    // must stay visible whether the tint is dark or light.
    for (const QColor &tint : {QColor(40, 160, 70), QColor(242, 242, 246)}) {
        const QImage image = SymbolIcons::tinted(QStringLiteral("checkmark.circle.fill"), 24, tint, 1).toImage();
        const QColor edge = image.pixelColor(12, 4); // inside the circle, away from the check
        EXPECT_EQ(edge.rgb(), tint.rgb());
        EXPECT_EQ(edge.alpha(), 255);
        int holes = 0;
        for (int x = 6; x < 18; ++x)
            holes += image.pixelColor(x, 13).alpha() < 40 ? 1 : 0;
        EXPECT_GE(holes, 1) << tint.name().toStdString();
    }
    const QImage faint = SymbolIcons::tinted(QStringLiteral("checkmark.circle.fill"), 24, QColor(0, 0, 0, 128), 1).toImage();
    EXPECT_NEAR(faint.pixelColor(12, 4).alpha(), 128, 2);
    EXPECT_EQ(SymbolIcons::themeName(QStringLiteral("magnifyingglass")), QStringLiteral("edit-find"));
}

TEST(SymbolIcons, TwoColourSymbolsDrawEachLayerInItsOwnColour)
{
    // A point on each layer of the drawing (in its 24-unit grid): the first
    // takes the first colour, the second the second colour.
    struct Case {
        const char *symbol;
        QPointF first;
        QPointF second;
    };
    const Case cases[] = {
        {"moon.stars.fill", {8, 12}, {18.5, 5.5}},      // the moon, a star
        {"beach.umbrella.fill", {12, 6}, {12, 16}},     // the canopy, the pole
        {"sailboat.fill", {9, 12}, {12, 19.7}},         // a sail, the hull
        {"party.popper.fill", {7, 17}, {17, 4.5}},      // the cone, a confetto
        {"tennisball.fill", {12, 12}, {6.8, 12}},       // the ball, a seam
        {"sun.horizon.fill", {12, 14}, {12, 19.5}},     // the sun, the horizon
        {"cat.fill", {12, 18}, {9, 5.7}},               // the body, an inner ear
        {"dog.fill", {12, 18}, {4.6, 9.5}},             // the body, an ear
    };
    const QColor first(88, 86, 214);
    const QColor second(255, 204, 0);
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.symbol);
        const QString symbol = QString::fromLatin1(c.symbol);
        EXPECT_TRUE(SymbolIcons::hasSecondLayer(symbol));
        const QImage image = SymbolIcons::palette(symbol, 48, first, second, 1).toImage();
        const QColor onFirst = image.pixelColor((c.first * 2).toPoint());
        const QColor onSecond = image.pixelColor((c.second * 2).toPoint());
        EXPECT_GT(onFirst.alpha(), 200);
        EXPECT_TRUE(near(onFirst, first)) << onFirst.name().toStdString();
        EXPECT_GT(onSecond.alpha(), 200);
        EXPECT_TRUE(near(onSecond, second)) << onSecond.name().toStdString();
        // One colour tints both layers alike.
        const QImage single = SymbolIcons::tinted(symbol, 48, first, 1).toImage();
        EXPECT_EQ(single.pixelColor((c.second * 2).toPoint()).rgb(), first.rgb());
    }
    EXPECT_FALSE(SymbolIcons::hasSecondLayer(QStringLiteral("calendar")));
}

// The pets of the empty day read as animals, not as blobs: their eyes are cut
// out of the face, so they show in either scheme and in any colour.
TEST(SymbolIcons, PetsHaveEyesCutOutOfTheirFaces)
{
    struct Case {
        const char *symbol;
        QPointF face; // on the face, between the eyes and the ears
        QList<QPointF> eyes;
    };
    const Case cases[] = {
        {"cat.fill", {12, 7}, {{10, 9.75}, {14, 9.75}}},
        {"dog.fill", {12, 6.2}, {{10.1, 8.6}, {13.9, 8.6}}},
    };
    const QColor colour(154, 118, 82);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.symbol);
        const QImage image = SymbolIcons::tinted(QString::fromLatin1(c.symbol), 96, colour, 1).toImage();
        EXPECT_GT(image.pixelColor((c.face * 4).toPoint()).alpha(), 200);
        for (const QPointF &eye : c.eyes)
            EXPECT_LT(image.pixelColor((eye * 4).toPoint()).alpha(), 60) << eye.x() << "," << eye.y();
    }
}

TEST(SymbolIcons, EverySceneLayerWithTwoColoursHasASecondLayerToPaint)
{
    QList<EmptyScene> scenes = EmptyScene::free();
    scenes.append(EmptyScene::finished());
    for (const EmptyScene &scene : scenes) {
        QList<EmptyScene::Layer> layers{scene.main};
        if (scene.accent)
            layers.append(*scene.accent);
        for (const EmptyScene::Layer &layer : layers)
            if (layer.colors.size() >= 2) {
                EXPECT_TRUE(SymbolIcons::hasSecondLayer(layer.symbol)) << layer.symbol.toStdString();
            }
    }
}
