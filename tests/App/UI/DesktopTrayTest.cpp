// The tray item on a real panel (mate-panel under Xvfb, started by
// tests/desktop/with-panel.sh): it registers, the panel draws its icon and
// label, a click opens the popup under the icon and a second click closes it.
// Skipped unless the desktop script runs it.
#include "App/AppModelFixture.h"
#include "App/UI/StatusItemController.h"
#include "Platform/StatusNotifierItem.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTime>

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

bool click(const QPoint &at)
{
    return QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}) == 0;
}

class DesktopTray : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        if (qEnvironmentVariableIsEmpty("QV_DESKTOP_TEST") || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "runs on the test desktop only (tests/desktop/with-panel.sh)";
        shots = qEnvironmentVariable("QV_SCREENSHOT_DIR", dir.filePath("shots"));
        QDir().mkpath(shots);
    }
    void TearDown() override
    {
        controller.reset();
        AppModelTest::TearDown();
    }

    QString shots;
    std::unique_ptr<StatusItemController> controller;
};

TEST_F(DesktopTray, ThePanelDrawsTheItemAndAClickOpensThePopupUnderIt)
{
    google.setEvents("primary", QJsonArray{event("Design review", kst(3, 2, 9, 50), 60),
                                           event("Budget sync", kst(3, 2, 14, 0), 30)});
    makeSignedIn();
    await(model->refresh());
    model->markBriefSeen();

    StatusItemController::Dependencies deps = StatusItemController::standard();
    deps.defaults = defaults.get();
    deps.iconColor = [] { return marker; };
    deps.iconDirectory = dir.filePath("icons");
    deps.timeZone = [this] { return zone; };
    ASSERT_TRUE(StatusNotifierItem::hostAvailable(deps.bus)) << "no panel hosts tray items";
    controller = std::make_unique<StatusItemController>(*model, deps);
    ASSERT_EQ(controller->tray(), StatusItemController::Tray::statusNotifier);
    ASSERT_TRUE(spinUntil([&] { return controller->statusNotifierItem()->isRegistered(); }));

    // The panel draws the icon (found by its colour) and the label beside it.
    QRect icon;
    QImage panel;
    ASSERT_TRUE(spinUntil(
        [&] {
            panel = screenshot(shots + "/tray-panel.png");
            icon = markerBox(panel);
            return icon.width() >= 12 && icon.height() >= 12;
        },
        std::chrono::seconds(15)))
        << "the icon never appeared on the panel";
    EXPECT_LE(icon.width(), 48);
    EXPECT_LT(icon.top(), 40) << "the icon is not on the top panel";
    int labelInk = 0;
    for (int x = icon.right() + 2; x < std::min(panel.width(), icon.right() + 120); ++x)
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            labelInk += qGray(panel.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(labelInk, 40) << "no label beside the icon";

    // Qt has read the work area without the panel.
    ASSERT_TRUE(spinUntil([] { return PopupHost::screens().front().available.top() > 0; }));

    // A click on the icon opens the popup right under it.
    ASSERT_TRUE(click(icon.center()));
    ASSERT_TRUE(spinUntil([&] { return controller->isPopoverShown(); }));
    ASSERT_TRUE(spinUntil([&] { return controller->popup().frameGeometry().top() > 0; }));
    const QRect popup = controller->popup().frameGeometry();
    const QRect area = PopupHost::screens().front().available;
    EXPECT_GE(popup.top(), icon.bottom());
    EXPECT_LE(popup.top(), area.top() + 2) << "the popup does not sit right under the panel";
    EXPECT_LE(popup.left(), icon.center().x());
    EXPECT_GE(popup.right(), icon.center().x());
    EXPECT_TRUE(area.contains(popup));
    drainEvents();
    screenshot(shots + "/tray-popup.png");

    // A second click on the icon closes it, and does not open it again.
    ASSERT_TRUE(click(icon.center()));
    ASSERT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); }));
    spinUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(controller->isPopoverShown());
    EXPECT_EQ(model->dayOffset(), 0);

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
                return box.width() >= 12 && box.height() >= 12 && drawn != before;
            },
            std::chrono::seconds(15));
        return ok ? drawn : QImage();
    };
    const QImage live = panel.copy(icon);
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

} // namespace
