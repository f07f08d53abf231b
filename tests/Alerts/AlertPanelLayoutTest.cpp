#include "Alerts/AlertPanelLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(AlertPanelLayout, StacksPanelsAtTheTopCentreTenApart)
{
    const QRect screen(0, 0, 1440, 900);
    EXPECT_EQ(AlertPanelLayout::origins(screen, {{400, 180}, {400, 200}, {400, 180}}),
              (std::vector<QPoint>{{520, 12}, {520, 202}, {520, 412}}));
    // The middle one closed: the third moves up under the first.
    EXPECT_EQ(AlertPanelLayout::origins(screen, {{400, 180}, {400, 180}}),
              (std::vector<QPoint>{{520, 12}, {520, 202}}));
    // A screen right of another, below a 28 px top panel.
    EXPECT_EQ(AlertPanelLayout::origins(QRect(1440, 28, 1920, 1052), {{400, 150}}),
              (std::vector<QPoint>{{1440 + 760, 40}}));
    // Panels that do not fit run past the bottom.
    EXPECT_EQ(AlertPanelLayout::origins(QRect(0, 0, 800, 300), {{400, 200}, {400, 200}}).back(), QPoint(200, 222));
}

TEST(AlertPanelLayout, KeepsClearOfTheDesktopsOwnNotifications)
{
    // A 1280 x 800 screen under a 30 px top bar, panels 400 wide.
    const QRect area(0, 30, 1280, 770);
    const std::vector<QSize> two{{400, 200}, {400, 200}};
    struct Case {
        const char *desktop;
        std::vector<QPoint> origins;
    };
    const Case cases[] = {
        // GNOME's banner drops from the top centre, as wide as the left side: below it.
        {"GNOME", {{440, 30 + 170 + 10}, {440, 30 + 170 + 220}}},
        {"ubuntu:GNOME", {{440, 210}, {440, 420}}},
        // MATE's come at the top right, as wide as to meet the centre: left of them.
        {"MATE", {{1280 - 470 - 10 - 400, 42}, {1280 - 470 - 10 - 400, 252}}},
        // Narrower ones at the top right, and Plasma's and LXQt's at the bottom right, leave the centre.
        {"XFCE", {{440, 42}, {440, 252}}},
        {"sway", {{440, 42}, {440, 252}}},
        {"KDE", {{440, 42}, {440, 252}}},
        {"LXQt", {{440, 42}, {440, 252}}},
        {"", {{440, 42}, {440, 252}}},
    };
    for (const Case &c : cases) {
        const auto avoid = AlertPanelLayout::notificationArea(QString::fromLatin1(c.desktop), area);
        const auto origins = AlertPanelLayout::origins(area, two, avoid);
        EXPECT_EQ(origins, c.origins) << c.desktop;
        for (const QPoint &origin : origins) {
            EXPECT_TRUE(area.contains(QRect(origin, QSize(400, 200)))) << c.desktop;
            if (avoid) {
                EXPECT_FALSE(avoid->intersects(QRect(origin, QSize(400, 200)))) << c.desktop;
            }
        }
    }
    // On a wide screen MATE's notifications leave the centre alone.
    const QRect wide(0, 0, 1920, 1080);
    EXPECT_EQ(AlertPanelLayout::origins(wide, {{400, 200}}, AlertPanelLayout::notificationArea("MATE", wide)),
              (std::vector<QPoint>{{760, 12}}));
}

TEST(AlertPanelLayout, ClosesTenMinutesAfterTheStartButNotWithinAMinute)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    struct Case {
        qint64 shownAfterStartSeconds;
        qint64 delaySeconds;
    };
    const Case cases[] = {
        {-300, 900},      // 5 min before: 15 min after showing
        {570, 60},        // 9:30 after the start: the minute
        {3600, 60},       // an hour late: the minute
        {540, 60},        // exactly the minute
        {-30, 630},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AlertPanelLayout::autoCloseDelayMs(start, start.addSecs(c.shownAfterStartSeconds)),
                  c.delaySeconds * 1000)
            << c.shownAfterStartSeconds;
}

} // namespace
