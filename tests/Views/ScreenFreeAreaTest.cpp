#include "Views/Shared/ScreenFreeArea.h"

#include <gtest/gtest.h>

namespace {

// The X server's pixels of a screen's free area in the screen's logical
// coordinates: Qt keeps a screen's corner and divides its size.
TEST(ScreenFreeArea, TheServersPixelsInTheScreensCoordinates)
{
    const struct {
        const char *name;
        QRect native;
        QRect screen;
        qreal ratio;
        QRect expected;
    } table[] = {
        {"1x, right monitor under a top panel", QRect(1920, 25, 1920, 1055), QRect(1920, 0, 1920, 1080), 1,
         QRect(1920, 25, 1920, 1055)},
        // 2x: the right monitor of 3840 device pixels is 1920 logical ones
        // wide from its corner at 3840.
        {"2x, right monitor under a top panel", QRect(3840, 50, 3840, 2110), QRect(3840, 0, 1920, 1080), 2,
         QRect(3840, 25, 1920, 1055)},
        // An odd panel height rounds inwards: never over the panel.
        {"2x, odd panel", QRect(0, 25, 3840, 2135), QRect(0, 0, 1920, 1080), 2, QRect(0, 13, 1920, 1067)},
        {"2x, bottom panel", QRect(0, 0, 3840, 2071), QRect(0, 0, 1920, 1080), 2, QRect(0, 0, 1920, 1035)},
        {"1.5x, left panel", QRect(48, 0, 2832, 1620), QRect(0, 0, 1920, 1080), 1.5, QRect(32, 0, 1888, 1080)},
        {"no ratio counts as 1x", QRect(0, 25, 100, 75), QRect(0, 0, 100, 100), 0, QRect(0, 25, 100, 75)},
    };
    for (const auto &row : table)
        EXPECT_EQ(ScreenFreeArea::logical(row.native, row.screen, row.ratio), row.expected) << row.name;
}

} // namespace
