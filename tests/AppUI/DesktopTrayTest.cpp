// The tray item on a real panel (mate-panel under Xvfb, started by
// tests/desktop/with-panel.sh, with its panel on any edge, light or dark):
// it registers, the panel draws its icon in the panel's colour, a click opens
// the popup next to it, typing goes to the popup at once, and the popup stays
// next to the item and inside the screen as it grows.
// Skipped unless the desktop script runs it.
#include "Views/Alerts/AlertPanelController.h"
#include "Views/Alerts/AlertWindow.h"
#include "App/AppModelFixture.h"
#include "AppUI/PopoverRoot.h"
#include "AppUI/StatusItemController.h"
#include "Platform/StatusNotifierItem.h"
#include "Platform/TrayColors.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QElapsedTimer>
#include <QTest>
#include <QTime>

#include <cmath>

using namespace AppTest;

namespace {

const QColor marker(255, 0, 255);

QImage screenshot(const QString &path)
{
    if (QProcess::execute("import", {"-window", "root", path}) != 0)
        return {};
    return QImage(path);
}

// The bounding box of the pixels in the marker colour.
QRect markerBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.blue() > 200 && c.green() < 60)
                box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box;
}

// Runs xdotool while this process's event loop goes on (the popup that gets
// the keys and clicks lives in this process).
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    if (!process.waitForStarted(5000))
        return false;
    spinUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool click(const QPoint &at)
{
    return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The window manager's work area (_NET_WORKAREA of the current desktop),
// read apart from the app's own reading of the panels.
std::optional<QRect> windowManagersWorkArea()
{
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_WORKAREA"});
    if (!xprop.waitForFinished(10000))
        return std::nullopt;
    const QString line = QString::fromLatin1(xprop.readAllStandardOutput());
    const QStringList numbers = line.section('=', 1).split(',', Qt::SkipEmptyParts);
    if (numbers.size() < 4)
        return std::nullopt;
    return QRect(numbers[0].trimmed().toInt(), numbers[1].trimmed().toInt(), numbers[2].trimmed().toInt(),
                 numbers[3].trimmed().toInt());
}

// The screen that shows a point, with its free area as the window manager
// gives it (its panels span the whole X screen on these desktops).
PopupPlacement::Screen screenAt(const QPoint &at)
{
    QScreen *shown = QGuiApplication::screenAt(at);
    if (!shown)
        shown = QGuiApplication::primaryScreen();
    const QRect geometry = shown->geometry();
    const auto area = windowManagersWorkArea();
    return {geometry, area ? (*area & geometry) : geometry};
}

enum class Edge { top, bottom, left, right };

class DesktopTray : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        if (qEnvironmentVariableIsEmpty("QV_DESKTOP_TEST") || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "runs on the test desktop only (tests/desktop/with-panel.sh)";
        shots = qEnvironmentVariable("QV_SCREENSHOT_DIR", dir.filePath("shots"));
        QDir().mkpath(shots);
        // Qt has read the work area without the panel.
        ASSERT_TRUE(spinUntil([] {
            const auto screen = PopupHost::screens().front();
            return screen.available != screen.geometry;
        }));
        screen = screenAt(QGuiApplication::primaryScreen()->geometry().center());
        const QRect &area = screen.available;
        edge = area.top() > screen.geometry.top()         ? Edge::top
               : area.bottom() < screen.geometry.bottom() ? Edge::bottom
               : area.left() > screen.geometry.left()     ? Edge::left
                                                          : Edge::right;
        const auto ink = TrayColors::x11Foreground();
        dark = ink && luminance(*ink) > 0.5;
        label = QStringLiteral("%1-%2").arg(QStringList{"top", "bottom", "left", "right"}[int(edge)],
                                            dark ? QStringLiteral("dark") : QStringLiteral("light"));
        if (QGuiApplication::screens().size() > 1)
            label += QStringLiteral("-two-monitors");
    }
    void TearDown() override
    {
        // The panel drops the item a moment after it left the bus, and lays
        // itself out anew: the next test's pictures of the panel are taken
        // once it has, so that they never hold this item.
        if (controller && drawnItem.isValid()) {
            const QString file = shots + "/tray-gone-" + label + ".png";
            const QImage withItem = screenshot(file);
            const QRect box = drawnItem.united(markerBox(withItem));
            controller.reset();
            EXPECT_TRUE(spinUntil([&] { return screenshot(file).copy(box) != withItem.copy(box); }, std::chrono::seconds(15)))
                << "the panel still draws the item after it left";
            settledScreen("tray-gone-" + label + ".png");
        }
        controller.reset();
        AppModelTest::TearDown();
    }

    StatusItemController::Dependencies trayDeps()
    {
        StatusItemController::Dependencies d = StatusItemController::standard();
        d.defaults = defaults.get();
        d.panelColor = [] { return std::optional<QColor>(marker); };
        d.iconBases = {dir.path()};
        d.timeZone = [this] { return zone; };
        return d;
    }

    void start(StatusItemController::Dependencies d)
    {
        ASSERT_TRUE(StatusNotifierItem::hostAvailable(d.bus)) << "no panel hosts tray items";
        controller = std::make_unique<StatusItemController>(*model, d);
        ASSERT_EQ(controller->tray(), StatusItemController::Tray::statusNotifier);
        ASSERT_TRUE(spinUntil([&] { return controller->statusNotifierItem()->isRegistered(); }));
    }

    // The item's icon on the panel, found by the marker colour it is drawn in.
    QRect findIcon(const QString &file)
    {
        QRect icon;
        spinUntil(
            [&] {
                panel = screenshot(shots + "/" + file);
                icon = markerBox(panel);
                return icon.width() >= 12 && icon.height() >= 12;
            },
            std::chrono::seconds(15));
        drawnItem = icon;
        // The popup opens on the icon's monitor.
        if (!icon.isEmpty())
            screen = screenAt(icon.center());
        return icon;
    }

    // The screen once two pictures of it half a second apart are the same:
    // the panel has finished drawing. Events go on between the pictures, so
    // that the item answers the panel's questions meanwhile.
    QImage settledScreen(const QString &file)
    {
        QImage last = screenshot(shots + "/" + file);
        QImage now;
        spinUntil(
            [&] {
                spinUntil([] { return false; }, std::chrono::milliseconds(500));
                now = screenshot(shots + "/" + file);
                if (now == last)
                    return true;
                last = now;
                return false;
            },
            std::chrono::seconds(15));
        return now;
    }

    // Waits until the popup has kept one geometry for a moment.
    QRect settledPopup()
    {
        QRect last;
        QElapsedTimer steady;
        steady.start();
        spinUntil(
            [&] {
                const QRect now = controller->popup().frameGeometry();
                if (now != last) {
                    last = now;
                    steady.restart();
                }
                return steady.elapsed() > 400;
            },
            std::chrono::seconds(10));
        return last;
    }

    // The popup is inside the free area and next to the icon, on the panel's side.
    void expectNextToTheItem(const QRect &popup, const QRect &icon, const char *when)
    {
        const QRect &area = screen.available;
        EXPECT_TRUE(area.contains(popup)) << when << ": popup " << popup.x() << "," << popup.y() << " " << popup.width()
                                          << "x" << popup.height();
        switch (edge) {
        case Edge::top:
            EXPECT_LE(popup.top(), area.top() + 2) << when << ": not right under the panel";
            break;
        case Edge::bottom:
            EXPECT_GE(popup.bottom(), area.bottom() - 2) << when << ": not right over the panel";
            break;
        case Edge::left:
            EXPECT_LE(popup.left(), area.left() + 2) << when << ": not right beside the panel";
            break;
        case Edge::right:
            EXPECT_GE(popup.right(), area.right() - 2) << when << ": not right beside the panel";
            break;
        }
        if (edge == Edge::top || edge == Edge::bottom) {
            EXPECT_LE(popup.left(), icon.center().x()) << when;
            EXPECT_GE(popup.right(), icon.center().x()) << when;
        } else {
            EXPECT_LE(popup.top(), icon.bottom()) << when;
            EXPECT_GE(popup.bottom(), icon.top()) << when;
        }
    }

    QString shots;
    QString label;
    PopupPlacement::Screen screen;
    Edge edge = Edge::top;
    bool dark = false;
    QImage panel;
    // Where the last picture of the panel (`panel`) shows the test's item.
    QRect drawnItem;
    std::unique_ptr<StatusItemController> controller;
};

TEST_F(DesktopTray, ThePanelDrawsTheItemAndAClickOpensThePopupNextToIt)
{
    google.setEvents("primary", QJsonArray{event("Design review", kst(3, 2, 9, 50), 60),
                                           event("Budget sync", kst(3, 2, 14, 0), 30)});
    makeSignedIn();
    await(model->refresh());
    model->markBriefSeen();
    start(trayDeps());

    // The panel draws the icon (found by its colour) and, on a horizontal panel, the label beside it.
    const QRect icon = findIcon("tray-panel-" + label + ".png");
    ASSERT_TRUE(icon.width() >= 12 && icon.height() >= 12) << "the icon never appeared on the panel";
    EXPECT_LE(icon.width(), 48);
    EXPECT_FALSE(screen.available.intersects(icon)) << "the icon is not on the panel";
    if (edge == Edge::top || edge == Edge::bottom) {
        const QColor background = panel.pixelColor(icon.left() - 3, icon.center().y());
        int labelInk = 0;
        for (int x = icon.right() + 2; x < std::min(panel.width(), icon.right() + 120); ++x)
            for (int y = icon.top(); y <= icon.bottom(); ++y)
                labelInk += contrast(panel.pixelColor(x, y), background) > 3 ? 1 : 0;
        EXPECT_GT(labelInk, 40) << "no label beside the icon";
    }

    // A click on the icon opens the popup right next to it.
    ASSERT_TRUE(click(icon.center()));
    ASSERT_TRUE(spinUntil([&] { return controller->isPopoverShown(); }));
    expectNextToTheItem(settledPopup(), icon, "opened");
    drainEvents();
    screenshot(shots + "/tray-popup-" + label + ".png");

    // A second click on the icon closes it, and does not open it again.
    ASSERT_TRUE(click(icon.center()));
    ASSERT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); }));
    spinUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(controller->isPopoverShown());
    EXPECT_EQ(model->dayOffset(), 0);
    if (edge != Edge::top)
        return;

    // Symbols drawn for the first time in quick succession, long after the
    // panel read the item, are drawn too, never the host's missing-image sign.
    defaults->set(AppSettings::Key::menubarShowNextMeeting, false);
    drainEvents();
    const auto drawnAnew = [&](const QImage &before, const char *file) {
        QImage drawn;
        const bool ok = spinUntil(
            [&] {
                panel = screenshot(shots + "/" + file);
                const QRect box = markerBox(panel);
                drawn = panel.copy(box);
                drawnItem = box;
                return box.width() >= 12 && box.height() >= 12 && drawn != before;
            },
            std::chrono::seconds(15));
        return ok ? drawn : QImage();
    };
    const QImage live = screenshot(shots + "/tray-panel-live.png").copy(icon);
    clock->advance(std::chrono::hours(1));
    model->tick();
    ASSERT_TRUE(spinUntil([&] { return controller->shown()->symbol == "calendar.badge.clock"; }));
    const QImage waiting = drawnAnew(live, "tray-panel-waiting.png");
    ASSERT_FALSE(waiting.isNull()) << "the panel did not draw the waiting symbol";
    // Early in a second, two new images written within it, the second one after
    // the panel has looked for the first.
    spinUntil([] { return QTime::currentTime().msec() < 50; }, std::chrono::seconds(2));
    defaults->set(AppSettings::Key::menubarShowNextMeeting, true);
    ASSERT_TRUE(spinUntil([&] { return controller->shown()->symbol == "sunset"; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    clock->advance(std::chrono::minutes(2 * 60 + 55));
    model->tick();
    ASSERT_TRUE(spinUntil([&] { return controller->shown()->symbol == "hourglass.tophalf.filled"; }));
    // The hourglass, taller than wide, unlike the sunset before it or the host's stand-in.
    const QImage soon = drawnAnew(waiting, "tray-panel-soon.png");
    ASSERT_FALSE(soon.isNull()) << "the panel did not draw the new symbol";
    EXPECT_TRUE(spinUntil(
        [&] {
            const QRect box = markerBox(screenshot(shots + "/tray-panel-soon.png"));
            return box.width() < box.height() * 0.8;
        },
        std::chrono::seconds(5)))
        << "the panel still draws another symbol than the hourglass";
}

// The popup holds the pointer while it is open; a click on an alert panel
// then closes it and acts on the panel at once, as a second click would.
TEST_F(DesktopTray, AClickOnAnAlertPanelActsAtOnceWhileThePopupIsOpen)
{
    google.setEvents("primary", QJsonArray{event("Design review", kst(3, 2, 10, 30), 60)});
    makeSignedIn();
    await(model->refresh());
    model->markBriefSeen();
    StatusItemController::Dependencies d = trayDeps();
    d.root = &PopoverRoot::menuContent;
    start(d);
    const QRect icon = findIcon("tray-alert-panel-" + label + ".png");
    ASSERT_TRUE(icon.width() >= 12 && icon.height() >= 12) << "the icon never appeared on the panel";

    Meeting meeting = model->meetings().front();
    meeting.start = QDateTime::currentDateTimeUtc().addSecs(120);
    meeting.end = meeting.start.addSecs(1800);
    int snoozes = 0;
    AlertPanelController panels;
    panels.show(meeting, QStringLiteral("Ask about the Q3 roadmap."), [] {}, [&] { ++snoozes; }, [] {}, [] {});
    AlertWindow *panel = panels.panel(meeting.id);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));

    ASSERT_TRUE(click(icon.center()));
    ASSERT_TRUE(spinUntil([&] { return controller->isPopoverShown(); }));
    settledPopup();
    ASSERT_FALSE(controller->popup().frameGeometry().intersects(panel->frameGeometry()))
        << "the popup covers the alert panel";
    screenshot(shots + "/tray-popup-with-alert-" + label + ".png");

    QAbstractButton *remind = nullptr;
    for (QAbstractButton *button : panel->findChildren<QAbstractButton *>())
        if (button->text() == QStringLiteral("Remind at start"))
            remind = button;
    ASSERT_NE(remind, nullptr);
    ASSERT_TRUE(click(remind->mapToGlobal(remind->rect().center())));
    EXPECT_TRUE(spinUntil([&] { return snoozes == 1; }, std::chrono::seconds(5))) << "the first click on the panel was lost";
    EXPECT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); }, std::chrono::seconds(5)));
    // One click, one action.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(snoozes, 1);
}

TEST_F(DesktopTray, ThePopupTakesTheKeyboardAndStaysNextToTheItemAsItGrows)
{
    google.setEvents("primary", QJsonArray{event("Design review", kst(3, 2, 10, 30), 60),
                                           event("Budget sync", kst(3, 2, 14, 0), 30),
                                           event("Hiring panel", kst(3, 2, 16, 0), 45)});
    makeNote = [](Meeting meeting, std::optional<QString>, Async::Context) -> QCoro::Task<PrepNote> {
        PrepNote note;
        note.meetingID = meeting.id;
        note.version = PrepNoteService::noteVersion(meeting);
        for (int line = 1; line <= 14; ++line)
            note.text += QStringLiteral("- Point %1 to raise about %2, with the numbers behind it.\n").arg(line).arg(meeting.title);
        note.generatedAt = QDateTime::currentDateTimeUtc();
        co_return note;
    };
    makeSignedIn();
    await(model->refresh());
    model->markBriefSeen();
    StatusItemController::Dependencies d = trayDeps();
    d.root = &PopoverRoot::menuContent;
    start(d);
    const QRect icon = findIcon("tray-grow-panel-" + label + ".png");
    ASSERT_TRUE(icon.width() >= 12 && icon.height() >= 12) << "the icon never appeared on the panel";

    // Typed right after the click that opens the popup, the text lands in its search field.
    ASSERT_TRUE(click(icon.center()));
    ASSERT_TRUE(spinUntil([&] { return controller->isPopoverShown(); }));
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "budget"}));
    ASSERT_TRUE(spinUntil([&] { return model->searchQuery() == "budget"; }, std::chrono::seconds(5)))
        << "typed text went nowhere: \"" << model->searchQuery().toStdString() << "\"";
    expectNextToTheItem(settledPopup(), icon, "searching");
    screenshot(shots + "/tray-popup-search-" + label + ".png");
    ASSERT_TRUE(xdotool({"key", "Escape"})); // leaves the search field
    model->clearSearch();

    // A meeting's note unfolds: the popup grows and stays in place.
    const std::vector<Meeting> meetings = model->meetings();
    ASSERT_GE(meetings.size(), 2u);
    const Meeting budget = meetings[1];
    model->generatePrep(budget, true, false, false);
    spinUntil(
        [&] {
            const auto state = model->prep().find(budget.id);
            return state != model->prep().end() && !state->isLoading();
        },
        std::chrono::seconds(5));
    model->setRequestedNoteID(budget.id);
    const QRect unfolded = settledPopup();
    expectNextToTheItem(unfolded, icon, "note unfolded");
    screenshot(shots + "/tray-popup-note-" + label + ".png");

    // A search started with the note unfolded: it grows again, still next to the item.
    ASSERT_TRUE(xdotool({"key", "ctrl+f"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "points"}));
    ASSERT_TRUE(spinUntil([&] { return model->searchQuery() == "points"; }, std::chrono::seconds(5)));
    const QRect searching = settledPopup();
    expectNextToTheItem(searching, icon, "note unfolded and searching");
    screenshot(shots + "/tray-popup-note-search-" + label + ".png");

    // Closed, then opened again as an alert's "Open note" opens it, with the
    // pointer far away: next to the item again.
    controller->closePopover();
    ASSERT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); }));
    ASSERT_TRUE(xdotool({"mousemove", QString::number(screen.available.center().x()),
                         QString::number(screen.available.center().y())}));
    model->setRequestedNoteID(budget.id);
    controller->show();
    ASSERT_TRUE(spinUntil([&] { return controller->isPopoverShown(); }));
    expectNextToTheItem(settledPopup(), icon, "opened for a note");
    screenshot(shots + "/tray-popup-open-note-" + label + ".png");
}

TEST_F(DesktopTray, TheSymbolsAreDrawnInThePanelsColour)
{
    make();
    const std::optional<QColor> ink = TrayColors::x11Foreground();
    ASSERT_TRUE(ink) << "the panel's tray publishes no colours";
    const QImage before = settledScreen("tray-colour-before-" + label + ".png");
    StatusItemController::Dependencies d = trayDeps();
    d.panelColor = StatusItemController::standard().panelColor;
    // The application's own palette says the opposite of the panel.
    d.iconColor = [ink] { return luminance(*ink) > 0.5 ? QColor(Qt::black) : QColor(Qt::white); };
    start(d);
    EXPECT_EQ(controller->symbolColor(), *ink);

    // What the panel drew for the item: where the screen changed, once the
    // panel has finished drawing (it makes room for the item a moment before
    // it draws the symbol there).
    QImage after;
    QRect changed;
    spinUntil(
        [&] {
            after = settledScreen("tray-colour-" + label + ".png");
            changed = {};
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x)
                    if (!screen.available.contains(x, y) && after.pixel(x, y) != before.pixel(x, y))
                        changed = changed.united(QRect(x, y, 1, 1));
            return changed.width() >= 12 && changed.height() >= 12;
        },
        std::chrono::seconds(15));
    ASSERT_TRUE(changed.width() >= 12) << "the panel drew nothing for the item";
    drawnItem = changed;
    // Pixels in the symbol's colour, on a panel background it stands out from.
    int inked = 0;
    QColor background;
    for (int y = changed.top(); y <= changed.bottom(); ++y) {
        for (int x = changed.left(); x <= changed.right(); ++x) {
            const QColor c = after.pixelColor(x, y);
            if (std::abs(c.red() - ink->red()) + std::abs(c.green() - ink->green()) + std::abs(c.blue() - ink->blue()) < 30) {
                ++inked;
                background = before.pixelColor(x, y);
            }
        }
    }
    EXPECT_GT(inked, 20) << "the panel does not draw the symbol in its colour";
    EXPECT_GT(contrast(*ink, background), 3.0) << "the symbol does not stand out from the panel";
}

} // namespace

// One X screen as two monitors (with-panel.sh --two-monitors), the panel
// across both and the item on the right one: Qt leaves the panel in every
// monitor's available area there, so the popup is placed from the panels'
// own reservations. Opened without a click (a second start, the menu) it goes
// under the panel of the pointer's monitor, at the end where trays sit.
TEST_F(DesktopTray, OnTwoMonitorsThePopupOpensBesideThePanelOfItsMonitor)
{
    if (QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "runs on a screen of two monitors (with-panel.sh --two-monitors)";
    google.setEvents("primary", QJsonArray{event("Design review", kst(3, 2, 9, 50), 60)});
    makeSignedIn();
    await(model->refresh());
    model->markBriefSeen();
    start(trayDeps());
    const QRect icon = findIcon("tray-panel-" + label + ".png");
    ASSERT_TRUE(icon.width() >= 12 && icon.height() >= 12) << "the icon never appeared on the panel";
    const PopupPlacement::Screen right = screenAt(icon.center());
    ASSERT_GT(right.geometry.left(), 0) << "the icon is not on the right monitor";
    ASSERT_NE(right.available, right.geometry) << "the window manager keeps no room for the panel";

    // Without a click: on the pointer's monitor, at the panel's trailing end.
    for (const QPoint pointer : {right.geometry.center(), QGuiApplication::primaryScreen()->geometry().center()}) {
        screen = screenAt(pointer);
        const QString monitor = screen.geometry.left() > 0 ? QStringLiteral("right") : QStringLiteral("left");
        ASSERT_TRUE(xdotool({"mousemove", QString::number(pointer.x()), QString::number(pointer.y())}));
        controller->show();
        ASSERT_TRUE(spinUntil([&] { return controller->isPopoverShown(); }));
        const QRect popup = settledPopup();
        const std::string when = ("opened without a click on the " + monitor + " monitor").toStdString();
        EXPECT_TRUE(screen.available.contains(popup))
            << when << ": popup " << popup.x() << "," << popup.y() << " " << popup.width() << "x" << popup.height();
        if (edge == Edge::top)
            EXPECT_EQ(popup.top(), screen.available.top()) << when << ": not right under the panel";
        else
            EXPECT_EQ(popup.bottom(), screen.available.bottom()) << when << ": not right over the panel";
        EXPECT_EQ(popup.right(), screen.available.right()) << when << ": not at the panel's trailing end";
        drainEvents();
        screenshot(shots + "/tray-popup-unclicked-" + monitor + "-" + label + ".png");
        controller->closePopover();
        ASSERT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); }));
    }

    // A click on the icon: next to it on its monitor, clear of the panel. The
    // pointer rests on the icon first, as a user's does (it comes from the
    // other monitor).
    screen = right;
    ASSERT_TRUE(xdotool({"mousemove", QString::number(icon.center().x()), QString::number(icon.center().y())}));
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_TRUE(click(icon.center()));
    ASSERT_TRUE(spinUntil([&] { return controller->isPopoverShown(); }));
    expectNextToTheItem(settledPopup(), icon, "opened on the right monitor");
    drainEvents();
    screenshot(shots + "/tray-popup-clicked-" + label + ".png");
    ASSERT_TRUE(click(icon.center()));
    ASSERT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); }));
}
