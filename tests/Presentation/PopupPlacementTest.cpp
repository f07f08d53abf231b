#include "Presentation/PopupPlacement.h"

#include <gtest/gtest.h>

namespace {

using PopupPlacement::Screen;

const QSize popup(360, 420);

// A 1280 × 800 screen with one panel of 30 px on a side.
Screen screenWithPanel(const QString &side, QPoint origin = {0, 0})
{
    const QRect geometry(origin, QSize(1280, 800));
    QRect available = geometry;
    if (side == "top")
        available.setTop(geometry.top() + 30);
    else if (side == "bottom")
        available.setBottom(geometry.bottom() - 30);
    else if (side == "left")
        available.setLeft(geometry.left() + 30);
    else if (side == "right")
        available.setRight(geometry.right() - 30);
    return {geometry, available};
}

TEST(PopupPlacement, OpensBesideThePanelThatHoldsTheIcon)
{
    const struct {
        const char *name;
        QString panel;
        QRect icon;
        QPoint expected;
    } table[] = {
        // Centred under the icon (centre x 610), just below the top panel.
        {"top panel", "top", QRect(600, 4, 22, 22), QPoint(610 - 180, 30)},
        // Above the bottom panel.
        {"bottom panel", "bottom", QRect(600, 774, 22, 22), QPoint(610 - 180, 770 - 420)},
        // To the right of a left panel, level with the icon.
        {"left panel", "left", QRect(4, 300, 22, 22), QPoint(30, 300)},
        // To the left of a right panel.
        {"right panel", "right", QRect(1254, 300, 22, 22), QPoint(1250 - 360, 300)},
        // Pushed back inside at the screen's right edge and left edge.
        {"top panel, right edge", "top", QRect(1250, 4, 22, 22), QPoint(1280 - 360, 30)},
        {"top panel, left edge", "top", QRect(2, 4, 22, 22), QPoint(0, 30)},
        // A side panel's icon low on the screen: the popup is lifted to fit.
        {"left panel, bottom edge", "left", QRect(4, 760, 22, 22), QPoint(30, 800 - 420)},
        // No panel known (no window manager struts): below the point, or above where below has no room.
        {"no panel, room below", "none", QRect(500, 100, 1, 1), QPoint(500 - 180, 101)},
        {"no panel, no room below", "none", QRect(500, 700, 1, 1), QPoint(500 - 180, 700 - 420)},
    };
    for (const auto &row : table) {
        EXPECT_EQ(PopupPlacement::position(row.icon, {screenWithPanel(row.panel)}, popup), row.expected) << row.name;
    }
}

TEST(PopupPlacement, UsesTheScreenThatHoldsTheIcon)
{
    const std::vector<Screen> screens{screenWithPanel("top"), screenWithPanel("top", QPoint(1280, 0))};
    EXPECT_EQ(PopupPlacement::position(QRect(1300, 4, 22, 22), screens, popup), QPoint(1280, 30));
    EXPECT_EQ(PopupPlacement::position(QRect(2540, 4, 22, 22), screens, popup), QPoint(2560 - 360, 30));
    // An icon outside every screen: the nearest screen, popup inside it.
    EXPECT_EQ(PopupPlacement::position(QRect(5000, -50, 1, 1), screens, popup), QPoint(2560 - 360, 30));
}

TEST(PopupPlacement, AHostsHintCountsOnlyNearThePointerAndOnAScreen)
{
    const std::vector<Screen> screens{screenWithPanel("top")};
    const struct {
        const char *name;
        std::optional<QPoint> hint;
        std::optional<QPoint> pointer;
        std::optional<QPoint> expected;
    } table[] = {
        {"hint at the pointer", QPoint(800, 12), QPoint(805, 14), QPoint(800, 12)},
        // A host that sends a corner of its own window, far from the click.
        {"hint inside the panel window", QPoint(0, 25), QPoint(1100, 12), QPoint(1100, 12)},
        {"hint off every screen", QPoint(-500, -500), QPoint(1100, 12), QPoint(1100, 12)},
        {"no pointer (Wayland)", QPoint(800, 12), std::nullopt, QPoint(800, 12)},
        {"no pointer, hint off screen", QPoint(5000, 5000), std::nullopt, std::nullopt},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &row : table)
        EXPECT_EQ(PopupPlacement::anchorPoint(row.hint, row.pointer, screens), row.expected) << row.name;
}

TEST(PopupPlacement, AGrowingPopupStaysOnItsSideAndInsideTheScreen)
{
    // The popup is placed again at each new size from the same anchor and
    // side: above a bottom panel it grows upwards, below a top panel
    // downwards, and it never leaves the free area.
    const struct {
        const char *name;
        QString panel;
        QRect icon;
    } table[] = {
        {"top panel", "top", QRect(1200, 4, 22, 22)},
        {"bottom panel", "bottom", QRect(1200, 774, 22, 22)},
        {"left panel", "left", QRect(4, 500, 22, 22)},
        {"right panel", "right", QRect(1254, 100, 22, 22)},
    };
    for (const auto &row : table) {
        const std::vector<Screen> screens{screenWithPanel(row.panel)};
        const QRect area = screens.front().available;
        const PopupPlacement::Side side = PopupPlacement::side(row.icon, screens, QSize(360, 240));
        for (int height : {240, 549, 740, 770}) {
            const QSize size(360, height);
            const QRect popup(PopupPlacement::position(row.icon, screens, size, side), size);
            EXPECT_TRUE(area.contains(popup)) << row.name << " " << height;
            if (row.panel == "top")
                EXPECT_EQ(popup.top(), area.top()) << row.name << " " << height;
            if (row.panel == "bottom")
                EXPECT_EQ(popup.bottom(), area.bottom()) << row.name << " " << height;
            if (row.panel == "left")
                EXPECT_EQ(popup.left(), area.left()) << row.name << " " << height;
            if (row.panel == "right")
                EXPECT_EQ(popup.right(), area.right()) << row.name << " " << height;
        }
    }

    // Without a panel, the side chosen at opening holds: a popup that opened
    // above the point for lack of room below does not jump below when it shrinks.
    const std::vector<Screen> bare{screenWithPanel("none")};
    const QRect point(500, 700, 1, 1);
    const PopupPlacement::Side above = PopupPlacement::side(point, bare, popup);
    EXPECT_EQ(above, PopupPlacement::Side::above);
    EXPECT_EQ(PopupPlacement::position(point, bare, QSize(360, 60), above), QPoint(320, 640));
}

TEST(PopupPlacement, WithoutAClickThePanelEdgeOfThePointersScreenIsTheAnchor)
{
    const Screen second = screenWithPanel("bottom", QPoint(1280, 0));
    Screen both = screenWithPanel("top");
    both.available.setBottom(800 - 1 - 24); // a 24 px panel at the bottom as well
    const struct {
        const char *name;
        std::vector<Screen> screens;
        QPoint pointer;
        std::optional<QRect> anchor;
        QPoint popupAt; // in the corner by the panel's trailing end, where trays sit
    } table[] = {
        {"top panel", {screenWithPanel("top")}, QPoint(300, 400), QRect(1279, 0, 1, 30), QPoint(920, 30)},
        {"bottom panel", {screenWithPanel("bottom")}, QPoint(300, 400), QRect(1279, 770, 1, 30), QPoint(920, 350)},
        {"left panel", {screenWithPanel("left")}, QPoint(300, 400), QRect(0, 799, 30, 1), QPoint(30, 380)},
        {"right panel", {screenWithPanel("right")}, QPoint(300, 400), QRect(1250, 799, 30, 1), QPoint(890, 380)},
        {"the wider of two panels", {both}, QPoint(300, 400), QRect(1279, 0, 1, 30), QPoint(920, 30)},
        {"the pointer's screen", {screenWithPanel("top"), second}, QPoint(1500, 400), QRect(2559, 770, 1, 30),
         QPoint(2200, 350)},
        {"no panel", {screenWithPanel("none")}, QPoint(300, 400), std::nullopt, {}},
    };
    for (const auto &row : table) {
        const auto anchor = PopupPlacement::panelAnchor(row.pointer, row.screens);
        EXPECT_EQ(anchor, row.anchor) << row.name;
        if (anchor)
            EXPECT_EQ(PopupPlacement::position(*anchor, row.screens, popup), row.popupAt) << row.name;
    }
}

} // namespace
