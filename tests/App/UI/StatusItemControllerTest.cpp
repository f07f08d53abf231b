#include "App/UI/StatusItemFixture.h"

#include "App/StoredBriefs.h"
#include "Diagnostics/Feedback.h"
#include "Platform/StatusNotifierItem.h"

#include <QDBusArgument>
#include <QFile>
#include <QSystemTrayIcon>

using namespace AppTest;
using Tray = StatusItemController::Tray;

namespace {

using StatusItem = StatusItemTest;

TEST_F(StatusItem, SignedOutTheItemShowsTheWarningSymbolWithoutALabel)
{
    make();
    makeController();
    EXPECT_EQ(watcher->registrations.size(), 1);
    EXPECT_EQ(controller->shown(), (StatusItemContent{"calendar.badge.exclamationmark", std::nullopt}));
    EXPECT_EQ(itemString("Title"), "Quorvanta");
    EXPECT_EQ(itemString("XAyatanaLabel"), "");
    // Panels that load icons by name find the drawn image in the item's own folder.
    const QString name = itemString("IconName");
    EXPECT_TRUE(name.startsWith("quorvanta-calendar-badge-exclamationmark")) << name.toStdString();
    EXPECT_EQ(itemString("IconThemePath"), dir.filePath("icons/" + name));
    EXPECT_TRUE(QFile::exists(dir.filePath("icons/" + name + "/" + name + ".png")));
}

TEST_F(StatusItem, ShowsTheLiveMeetingAndSendsOnlyWhatChanged)
{
    google.setEvents("primary", QJsonArray{event("Standup", kst(3, 2, 9, 55))});
    makeSignedIn();
    await(model->refresh());
    // The brief the refresh made is seen: no dot pulses meanwhile.
    model->markBriefSeen();
    makeController();
    EXPECT_EQ(controller->shown(), (StatusItemContent{"person.2.wave.2.fill", "Now · Standup"}));
    EXPECT_EQ(itemString("Title"), "Now · Standup");
    EXPECT_EQ(itemString("XAyatanaLabel"), "Now · Standup");
    const QDBusMessage layout = watcher->callMenu("GetLayout", {0, -1, QStringList()});
    StatusNotifierTypes::MenuLayoutItem root;
    layout.arguments().value(1).value<QDBusArgument>() >> root;
    ASSERT_FALSE(root.children.isEmpty());
    EXPECT_EQ(root.children[0].properties.value("label").toString(), "Now · Standup");

    // Changes of the model that leave the item as it is send nothing.
    drainEvents();
    const auto before = watcher->signalCounts;
    const auto menuBefore = watcher->menuSignalCounts;
    model->setRequestedNoteID(QStringLiteral("x"));
    model->showDay(0);
    clock->advance(std::chrono::seconds(20));
    model->tick();
    drainEvents();
    EXPECT_EQ(watcher->signalCounts, before);
    EXPECT_EQ(watcher->menuSignalCounts, menuBefore);

    // Turning the title off in the settings redraws at once: title and label, not the icon.
    defaults->set(AppSettings::Key::menubarShowNextMeeting, false);
    ASSERT_TRUE(spinUntil([&] { return watcher->signalCounts.value("XAyatanaNewLabel") == before.value("XAyatanaNewLabel") + 1; }));
    drainEvents();
    EXPECT_EQ(watcher->signalCounts.value("NewTitle"), before.value("NewTitle") + 1);
    EXPECT_EQ(watcher->signalCounts.value("NewIcon"), before.value("NewIcon"));
    EXPECT_EQ(itemString("XAyatanaLabel"), "");
    EXPECT_EQ(itemString("Title"), "Quorvanta");
}

TEST_F(StatusItem, AFreeDayShowsTheDrawnIconAndSaysWhatItMeans)
{
    makeSignedIn();
    await(model->refresh());
    model->markBriefSeen();
    makeController();
    EXPECT_EQ(controller->shown(), (StatusItemContent{"quorvanta.freeDay", std::nullopt}));
    StatusNotifierTypes::ToolTip tip;
    watcher->getProperty("ToolTip").arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> tip;
    EXPECT_EQ(tip.title, "Quorvanta");
    EXPECT_EQ(tip.description, "No more meetings today");
    // The calendar face is drawn in the icon colour.
    const QImage image = controller->image(36);
    EXPECT_GT(qAlpha(image.pixel(18, 32)), 100) << "no body edge at the bottom";
    EXPECT_EQ(qRed(image.pixel(18, 32)), 0);
}

TEST_F(StatusItem, ClicksToggleThePopupAndClosingGoesBackToToday)
{
    makeSignedIn();
    makeController();
    pointer = QPoint(200, 10);
    watcher->callItem("Activate", {200, 10});
    ASSERT_TRUE(controller->isPopoverShown());
    EXPECT_EQ(controller->popup().mode(), PopupHost::Mode::popup);

    model->showDay(2);
    EXPECT_EQ(model->dayOffset(), 2);
    watcher->callItem("Activate", {200, 10});
    EXPECT_FALSE(controller->isPopoverShown());
    EXPECT_EQ(model->dayOffset(), 0);
    EXPECT_EQ(Feedback::screen(), "closed");

    // Opening again while open changes nothing.
    controller->show();
    const QRect first = controller->popup().geometry();
    controller->show();
    EXPECT_EQ(controller->popup().geometry(), first);
}

TEST_F(StatusItem, ThePopupOpensUnderTheClickAndInsideTheScreen)
{
    make();
    makeController();
    const auto screens = PopupHost::screens();
    ASSERT_FALSE(screens.empty());
    const QRect area = screens.front().available;
    const QPoint click(area.left() + area.width() / 2, area.top() + 5);
    pointer = click;
    controller->togglePopover(click);
    ASSERT_TRUE(controller->isPopoverShown());
    const QRect popup = controller->popup().frameGeometry();
    EXPECT_EQ(popup.top(), click.y() + 1);
    EXPECT_NEAR(popup.center().x(), click.x(), 1);
    EXPECT_TRUE(area.contains(popup)) << "popup outside the screen's free area";
}

TEST_F(StatusItem, TheMenusRowsCarryTheirCommands)
{
    make();
    makeController();
    QStringList commands;
    QObject::connect(controller.get(), &StatusItemController::settingsRequested, [&] { commands << "settings"; });
    QObject::connect(controller.get(), &StatusItemController::checkForUpdatesRequested, [&] { commands << "updates"; });
    QObject::connect(controller.get(), &StatusItemController::quitRequested, [&] { commands << "quit"; });
    for (int row : {StatusItemController::rowSettings, StatusItemController::rowUpdates, StatusItemController::rowQuit})
        watcher->callMenu("Event", {row, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_EQ(commands, (QStringList{"settings", "updates", "quit"}));
    // The title row opens the popup: hosts that open the menu on a click still reach it.
    watcher->callMenu("Event", {int(StatusItemController::rowTitle), "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_TRUE(controller->isPopoverShown());
}

TEST_F(StatusItem, AClickOnTheIconClosesThePopupEvenWhenThePanelSendsItAfterThePress)
{
    // The press on the icon closes the popup (it is outside it); some panels
    // then send Activate for the same click, which must not open it again.
    // A later click opens it.
    make();
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    bool pressed = false;
    StatusItemController::Dependencies deps = controllerDeps();
    deps.monotonicNow = [&now] { return now; };
    deps.mouseButtonDown = [&pressed] { return pressed; };
    controller = std::make_unique<StatusItemController>(*model, std::move(deps));
    controller->togglePopover();
    ASSERT_TRUE(controller->isPopoverShown());
    pressed = true;
    controller->popup().close(); // the press outside
    pressed = false;
    now += std::chrono::milliseconds(120);
    controller->togglePopover(); // the panel's Activate for that click
    EXPECT_FALSE(controller->isPopoverShown());
    now += StatusItemController::closingClick;
    controller->togglePopover();
    EXPECT_TRUE(controller->isPopoverShown());
    // The click on the icon of an open popup still closes it.
    controller->togglePopover();
    EXPECT_FALSE(controller->isPopoverShown());
    // Closed by Escape, the next click opens it at once.
    controller->togglePopover();
    ASSERT_TRUE(controller->isPopoverShown());
    controller->popup().close();
    now += std::chrono::milliseconds(120);
    controller->togglePopover();
    EXPECT_TRUE(controller->isPopoverShown());
}

TEST_F(StatusItem, UnderAWaylandCompositorThePopupIsAWindowThatClosesWithTheFocus)
{
    // An X11 program in a Wayland session (XWayland): a popup's grab never
    // sees the clicks on Wayland windows, so the popup is a window of its
    // own that the compositor places and that closes when it loses focus.
    const QByteArray saved = qgetenv("XDG_SESSION_TYPE");
    const QByteArray savedDisplay = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    for (const char *session : {"x11", "wayland"}) {
        qputenv("XDG_SESSION_TYPE", session);
        controller.reset();
        make();
        makeController();
        PopupHost &popup = controller->popup();
        const bool wayland = std::string_view(session) == "wayland";
        EXPECT_EQ(popup.windowType() == Qt::Popup, !wayland) << session;
        controller->togglePopover();
        ASSERT_TRUE(controller->isPopoverShown()) << session;
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&popup, &deactivate);
        EXPECT_EQ(controller->isPopoverShown(), !wayland) << session;
        controller->closePopover();
    }
    qputenv("XDG_SESSION_TYPE", saved);
    if (!savedDisplay.isEmpty())
        qputenv("WAYLAND_DISPLAY", savedDisplay);
}

TEST_F(StatusItem, SettingsShortcutIsNamedAsThePanelsMenuReadsIt)
{
    // Plasma's and LXQt's menus read Qt's key names and show nothing for
    // GTK's "comma"; the GTK menus of the other panels read only that.
    struct Case {
        const char *desktop;
        QString key;
    };
    const Case cases[] = {{"KDE", QStringLiteral(",")},       {"LXQt", QStringLiteral(",")},
                          {"XFCE", QStringLiteral("comma")},  {"GNOME", QStringLiteral("comma")},
                          {"MATE", QStringLiteral("comma")},  {"sway", QStringLiteral("comma")},
                          {"ubuntu:GNOME", QStringLiteral("comma")}};
    const QByteArray saved = qgetenv("XDG_CURRENT_DESKTOP");
    for (const Case &c : cases) {
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        controller.reset();
        make();
        makeController();
        ASSERT_NE(controller->statusNotifierItem(), nullptr);
        QList<QStringList> settings;
        for (const DBusMenuExporter::Item &item : controller->statusNotifierItem()->menu().items())
            if (item.id == StatusItemController::rowSettings)
                settings = item.shortcut;
        EXPECT_EQ(settings, (QList<QStringList>{{QStringLiteral("Control"), c.key}})) << c.desktop;
    }
    qputenv("XDG_CURRENT_DESKTOP", saved);
}

TEST_F(StatusItem, AnUnseenBriefPulsesItsDotFiveTimesAndOpeningThePopupClearsIt)
{
    DailyBrief brief;
    brief.day = "2026-03-02";
    brief.generatedAt = kst(3, 2, 7);
    brief.summary = "A quiet day.";
    brief.sources = std::vector<DailyBrief::Source>{};
    defaults->set(StoredBriefs::key, StoredBriefs::encode({{brief.day, brief}}));
    makeSignedIn().start();
    settle();
    ASSERT_TRUE(model->briefUnseen());

    pulseHalf = std::chrono::milliseconds(20);
    makeController();
    EXPECT_TRUE(controller->briefDotShown());
    // The plain symbol, the symbol with its dot, then five fades and five
    // returns; then the dot stays and nothing more is sent.
    const int icons = 2 + 2 * StatusItemController::pulseCount;
    ASSERT_TRUE(spinUntil([&] { return watcher->signalCounts.value("NewIcon") >= icons; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(watcher->signalCounts.value("NewIcon"), icons);

    // The dot sits at the symbol's top right, in full orange.
    const QImage dot = controller->image(18);
    EXPECT_GT(qAlpha(dot.pixel(15, 2)), 240);
    EXPECT_GT(qRed(dot.pixel(15, 2)), 200);
    EXPECT_LT(qBlue(dot.pixel(15, 2)), 80);

    controller->show();
    EXPECT_FALSE(model->briefUnseen());
    ASSERT_TRUE(spinUntil([&] { return !controller->briefDotShown(); }));
    EXPECT_LT(qAlpha(controller->image(18).pixel(15, 2)), 50);
}

TEST_F(StatusItem, TheTrayIsChosenFromWhatTheDesktopHas)
{
    const struct {
        const char *name;
        bool sni;
        bool x11;
        Tray expected;
        PopupHost::Mode mode;
        bool openAtStart;
    } table[] = {
        {"a panel hosting items", true, true, Tray::statusNotifier, PopupHost::Mode::popup, false},
        {"only an X11 tray", false, true, Tray::x11, PopupHost::Mode::popup, false},
        {"no tray at all", false, false, Tray::none, PopupHost::Mode::window, true},
    };
    make();
    for (const auto &row : table) {
        sniHost = row.sni;
        x11Tray = row.x11;
        makeController();
        EXPECT_EQ(controller->tray(), row.expected) << row.name;
        EXPECT_EQ(controller->popup().mode(), row.mode) << row.name;
        EXPECT_EQ(controller->isPopoverShown(), row.openAtStart) << row.name;
        EXPECT_EQ(controller->statusNotifierItem() != nullptr, row.expected == Tray::statusNotifier) << row.name;
        EXPECT_EQ(controller->x11TrayIcon() != nullptr, row.expected == Tray::x11) << row.name;
        controller.reset();
    }
}

TEST_F(StatusItem, TheX11TrayIconCarriesTheTitleInItsTooltip)
{
    google.setEvents("primary", QJsonArray{event("Standup", kst(3, 2, 9, 55))});
    makeSignedIn();
    await(model->refresh());
    sniHost = false;
    x11Tray = true;
    makeController();
    ASSERT_NE(controller->x11TrayIcon(), nullptr);
    EXPECT_EQ(controller->x11TrayIcon()->toolTip(), "Quorvanta — Now · Standup");
    EXPECT_FALSE(controller->x11TrayIcon()->icon().isNull());
}

TEST_F(StatusItem, FallsBackWhenThePanelGoesAndReturnsWhenItComesBack)
{
    make();
    x11Tray = true;
    makeController();
    ASSERT_EQ(controller->tray(), Tray::statusNotifier);

    watcher->stop();
    ASSERT_TRUE(spinUntil([&] { return controller->tray() == Tray::x11; }));
    EXPECT_NE(controller->x11TrayIcon(), nullptr);

    watcher = std::make_unique<FakeStatusNotifierWatcher>(bus.connect("panel-again"));
    ASSERT_TRUE(watcher->start());
    ASSERT_TRUE(spinUntil([&] { return controller->tray() == Tray::statusNotifier; }));
    EXPECT_EQ(controller->x11TrayIcon(), nullptr);
    EXPECT_EQ(watcher->registrations.size(), 1);
}

} // namespace
