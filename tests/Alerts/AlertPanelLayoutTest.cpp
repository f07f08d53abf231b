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
