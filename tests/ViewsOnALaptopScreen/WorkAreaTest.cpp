// Our windows on a 1280×800 laptop screen (this program's only screen): each
// stays inside the screen's work area, frame included, when it opens, when it
// grows and when its content is taller than the screen.
#include "Distribution/Updater.h"
#include "Views/Settings/SettingsWindowController.h"
#include "Views/Settings/UpdateCheckWindow.h"
#include "Views/Shared/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

using Pane = SettingsPanes::Pane;

QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window's frame as the window manager draws it.
QRect frameOf(const QWidget *window)
{
    return QRect(window->frameGeometry().topLeft(), window->size().grownBy(WindowPlacement::frameOf(window)));
}

// A pane whose rows need more height than the screen has.
class TallPane final : public QWidget {
public:
    QSize sizeHint() const override { return {580, 1000}; }
};

QMap<Pane, SettingsWindowController::PaneFactory> emptyPanes()
{
    QMap<Pane, SettingsWindowController::PaneFactory> all;
    for (const Pane pane : SettingsPanes::allCases())
        all.insert(pane, [] { return new QWidget; });
    return all;
}

TEST(LaptopScreen, IsTheSizeTheTestsAssume)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 800));
}

TEST(LaptopScreen, InsideMovesAFrameByTheLeastAndKeepsItsTitleBarOnScreen)
{
    const QRect area(0, 0, 1280, 756); // a 44-pixel panel at the bottom
    const struct {
        QRect frame;
        QPoint corner;
    } cases[] = {
        {{100, 100, 588, 600}, {100, 100}}, // fits: stays
        {{100, 60, 588, 720}, {100, 36}}, // bottom under the panel: up by the overflow
        {{-30, 20, 588, 720}, {0, 20}}, // off the left edge
        {{900, 20, 588, 720}, {692, 20}}, // off the right edge
        {{100, 300, 588, 900}, {100, 0}}, // taller than the area: its top on the area's
        {{100, -50, 588, 400}, {100, 0}}, // above the top
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowPlacement::inside(c.frame, area), c.corner) << ::testing::PrintToString(c.frame);
}

TEST(LaptopScreen, SettingsStayInsideWhenATallerTabGrowsThem)
{
    SettingsWindowController controller(emptyPanes());
    controller.show(Pane::accounts);
    QWidget *window = controller.window();
    EXPECT_TRUE(workArea().contains(frameOf(window))) << ::testing::PrintToString(frameOf(window));

    // The user puts the window low on the screen, then opens the tallest tab.
    window->move(200, 300);
    ASSERT_EQ(window->frameGeometry().top(), 300);
    controller.show(Pane::alerts);
    EXPECT_EQ(controller.paneView(Pane::alerts)->height(), SettingsPanes::height(Pane::alerts));
    EXPECT_TRUE(workArea().contains(frameOf(window))) << ::testing::PrintToString(frameOf(window));
    EXPECT_EQ(window->frameGeometry().left(), 200); // moved up only

    // The user's own move is left alone.
    window->move(210, 40);
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(210, 40));
}

TEST(LaptopScreen, APaneTallerThanTheScreenScrollsInsideTheWindow)
{
    auto panes = emptyPanes();
    panes.insert(Pane::ai, [] { return new TallPane; });
    SettingsWindowController controller(panes);
    controller.show(Pane::ai);
    QWidget *window = controller.window();
    EXPECT_TRUE(workArea().contains(frameOf(window))) << ::testing::PrintToString(frameOf(window));
    QWidget *pane = controller.paneView(Pane::ai);
    EXPECT_EQ(pane->size(), QSize(580, 1000)); // no row squeezed
    auto *holder = qobject_cast<QScrollArea *>(pane->parentWidget()->parentWidget());
    ASSERT_NE(holder, nullptr);
    EXPECT_GT(holder->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(holder->viewport()->width(), 580);

    // A pane that fits does not scroll.
    controller.show(Pane::general);
    EXPECT_EQ(controller.paneView(Pane::general)->parentWidget()->size(), QSize(580, SettingsPanes::height(Pane::general)));
}

TEST(LaptopScreen, TheUpdateCheckStaysInsideWhenItsNotesArrive)
{
    UpdateCheckWindow window(nullptr);
    window.showCheck({Updater::UserCheck::Phase::checking, {}, {}, {}});
    window.show();
    window.move(300, 760);
    ASSERT_EQ(window.frameGeometry().top(), 760);
    window.showCheck({Updater::UserCheck::Phase::available, QStringLiteral("2.0"), QStringLiteral("Faster."), {}});
    EXPECT_TRUE(workArea().contains(frameOf(&window))) << ::testing::PrintToString(frameOf(&window));
}

} // namespace
