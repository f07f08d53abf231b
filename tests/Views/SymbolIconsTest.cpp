#include "Views/Shared/SymbolIcons.h"

#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#ifndef QV_SOURCE_DIR
#error QV_SOURCE_DIR names the library's source folder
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
