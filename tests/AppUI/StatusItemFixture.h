/*
 * Runs a StatusItemController against a private bus, with a fake watcher connected as the panel
 * and the controller as the app. Tests set the public knobs, call makeController(), then read the
 * item's properties back through the watcher, as a panel would.
 */
#pragma once

// The tray item's tests: a model built with fakes, a private session bus
// with a panel's watcher on it, and a controller whose tray choice and
// pointer the test sets.

#include "App/AppModelFixture.h"
#include "AppUI/StatusItemController.h"
#include "Platform/StatusNotifierItem.h"

#include "testkit/FakeStatusNotifierWatcher.h"
#include "testkit/PrivateBus.h"

#include <QDBusVariant>

namespace AppTest {

class StatusItemTest : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        // The skip also returns from SetUp, so watcher stays null.
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not available";
        watcher = std::make_unique<FakeStatusNotifierWatcher>(bus.connect("panel"));
        ASSERT_TRUE(watcher->start());
    }

    void TearDown() override
    {
        // The controller refers to the model and defaults, so it goes before the base fixture's
        // teardown.
        controller.reset();
        AppModelTest::TearDown();
    }

    StatusItemController::Dependencies controllerDeps()
    {
        StatusItemController::Dependencies d = StatusItemController::standard();
        d.defaults = defaults.get();
        d.bus = bus.connect("app");
        d.reconnect = [this] { return bus.connect("app-again"); };
        // Lambdas capturing this read the member at each call, so a test can change it later;
        // pulseHalf is copied and must be set before makeController().
        d.panelColor = [this] { return panelColor; };
        d.iconColor = [] { return QColor(Qt::black); };
        d.themeHasIcon = [this](const QString &name) { return themeIcons.contains(name); };
        d.statusNotifierHost = [this] { return sniHost; };
        d.x11Tray = [this] { return x11Tray; };
        d.pointer = [this] { return pointer; };
        d.iconBases = {dir.path()};
        d.timeZone = [this] { return zone; };
        d.pulseHalf = pulseHalf;
        return d;
    }

    StatusItemController &makeController()
    {
        // On a second call the new controller is built before the old one is destroyed, so both
        // briefly coexist.
        controller = std::make_unique<StatusItemController>(*model, controllerDeps());
        if (controller->tray() == StatusItemController::Tray::statusNotifier)
            EXPECT_TRUE(spinUntil([this] { return controller->statusNotifierItem()->isRegistered(); }));
        drainEvents();
        return *controller;
    }

    QString itemString(const QString &property)
    {
        // A reply without a variant gives an empty string, just like an empty property.
        return watcher->getProperty(property).arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    PrivateBus bus;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    bool sniHost = true;
    bool x11Tray = false;
    std::optional<QPoint> pointer;
    // What the panel tells of its colour; the icon names the desktop's theme has.
    std::optional<QColor> panelColor;
    QStringList themeIcons;
    std::chrono::milliseconds pulseHalf{1};
    std::unique_ptr<StatusItemController> controller;
};

} // namespace AppTest
