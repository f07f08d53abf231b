/*
 * Renders the free-day calendar icon and probes single pixels, stroke widths and image sizes
 * instead of comparing whole reference pictures. Probe points are given on an 18-unit grid with y
 * pointing up, and alphaAt turns them into pixels, so one table of points serves both rendered
 * sizes. The last test holds a drawing at pixel ratio 2 against one of double the size.
 */
#include "AppUI/MenuBarIcons.h"

#include <gtest/gtest.h>

namespace {

using MenuBarIcons::FreeStyle;

// Whether the image is covered at a point of the 18-unit grid (y upwards from the bottom).
int alphaAt(const QImage &image, qreal size, qreal x, qreal y)
{
    // Pixels per unit of size: 1 for an image drawn at pixel ratio 1.
    const qreal scale = image.width() / size;
    // Image rows count from the top, so y is flipped. At size 36 the point (9, 1.6) lands on
    // column 18 and row int(16.4 * 2) = 32.
    return qAlpha(image.pixel(int(x * scale * size / 18), int((18 - y) * scale * size / 18)));
}

TEST(MenuBarIcons, DrawsTheCalendarFaceOnItsGrid)
{
    const struct {
        const char *name;
        FreeStyle style;
        qreal x;
        qreal y;
        bool covered;
    } table[] = {
        {"body's left edge", FreeStyle::happy, 1.8, 8, true},
        {"outside the body", FreeStyle::happy, 0.4, 8, false},
        {"body's bottom edge", FreeStyle::happy, 9, 1.6, true},
        {"below the body", FreeStyle::happy, 9, 0.4, false},
        {"ring above the body", FreeStyle::happy, 6, 16, true},
        {"ring above the body, right", FreeStyle::outline, 12, 16, true},
        {"above the rings", FreeStyle::happy, 6, 17.6, false},
        {"solid band", FreeStyle::happy, 9, 12.8, true},
        {"solid band, header style", FreeStyle::header, 9, 12.8, true},
        {"no band in the outline", FreeStyle::outline, 9, 12.8, false},
        {"header line of the outline", FreeStyle::outline, 9, 11.25, true},
        {"gap erased beside a ring", FreeStyle::happy, 7.35, 12.8, false},
        {"no gap in the outline", FreeStyle::outline, 6, 14.5, true},
        {"round eye", FreeStyle::header, 6.5, 7.9, true},
        {"closed eye's arch", FreeStyle::happy, 6.4, 8.55, true},
        {"under a closed eye", FreeStyle::happy, 6.4, 7.4, false},
        {"smile's lowest point", FreeStyle::outline, 9, 3.4, true},
        {"inside the smile", FreeStyle::outline, 9, 5.5, false},
    };
    // Probed at sizes where a pixel is half a unit or less, so antialiased edges do not blur the probes.
    for (qreal size : {36.0, 72.0}) {
        for (const auto &row : table) {
            const QImage image = MenuBarIcons::freeDay(row.style, size);
            ASSERT_EQ(image.size(), QSize(int(size), int(size)));
            const int alpha = alphaAt(image, size, row.x, row.y);
            // An alpha from 40 to 100 fails either way, so a probe has to be clearly covered or
            // clearly empty.
            if (row.covered)
                EXPECT_GT(alpha, 100) << row.name << " at " << size;
            else
                EXPECT_LT(alpha, 40) << row.name << " at " << size;
        }
    }
}

TEST(MenuBarIcons, MeasuresDoubleAtDoubleSize)
{
    // The body's stroke is 1.5 units wide: 1.5 px at 18, 3 px at 36.
    auto strokeWidth = [](const QImage &image, int row) {
        int covered = 0;
        // Only the left quarter is scanned, so the row crosses the body's left edge and not its
        // right one.
        for (int x = 0; x < image.width() / 4; ++x)
            covered += qAlpha(image.pixel(x, row)) > 127 ? 1 : 0;
        return covered;
    };
    const QImage small = MenuBarIcons::freeDay(FreeStyle::outline, 18);
    const QImage large = MenuBarIcons::freeDay(FreeStyle::outline, 36);
    // The count is a whole number: at 18 the tolerance accepts 1 or 2, at 36 only 3.
    EXPECT_NEAR(strokeWidth(small, 9), 1.5, 0.6);
    EXPECT_NEAR(strokeWidth(large, 18), 3, 0.6);
}

TEST(MenuBarIcons, DrawsAtTheScreensPixelRatio)
{
    const QImage image = MenuBarIcons::freeDay(FreeStyle::happy, 18, 2.0);
    EXPECT_EQ(image.size(), QSize(36, 36));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    const QImage large = MenuBarIcons::freeDay(FreeStyle::happy, 36);
    // The same drawing as at size 36, but for antialiasing at a few edge pixels.
    int differing = 0;
    // pixel() takes device pixels, so both 36 by 36 images can be compared index by index.
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
            differing += qAbs(qAlpha(image.pixel(x, y)) - qAlpha(large.pixel(x, y))) > 96 ? 1 : 0;
    EXPECT_LE(differing, 4);
    EXPECT_EQ(MenuBarIcons::freeDayDescription(), "No more meetings today");
}

} // namespace
