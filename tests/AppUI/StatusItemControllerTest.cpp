/*
 * Drives a StatusItemController from outside, through a fake panel on a test bus, and checks what
 * that panel gets to see: properties, change signals, menu rows and the kind of tray chosen, and
 * also where the popup opens, who has the keyboard and how long its views live. A test prepares
 * the fixture's calendar, clock, settings or desktop flags, builds the controller on the model,
 * then acts by bus calls, clock ticks or direct calls. Signals cross the bus asynchronously, so
 * counts are compared only after spinUntil or drainEvents has let them arrive.
 */
#include "AppUI/StatusItemFixture.h"

#include "App/AppActions.h"
#include "App/StoredBriefs.h"
#include "AppUI/PopoverRoot.h"
#include "Diagnostics/Feedback.h"
#include "Platform/StatusNotifierItem.h"
#include "Presentation/PopoverViewState.h"
#include "Views/Popover/MenuContentView.h"
#include "Views/Search/SearchBar.h"

#include <QDBusArgument>
#include <QFile>
#include <QSystemTrayIcon>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextDocument>

using namespace AppTest;
using Tray = StatusItemController::Tray;

namespace {

using StatusItem = StatusItemTest;

// No sign-in is made, so the content has a symbol and no title. The Title property then falls back
// to the application's name, while the label beside the icon stays empty.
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
    // Only the start is compared because the name goes on with the ink colour, as the colour test
    // further down spells out.
    EXPECT_TRUE(name.startsWith("quorvanta-calendar-badge-exclamationmark")) << name.toStdString();
    const QString folder = itemString("IconThemePath");
    // The folder's own name starts with the icon's name and a dash, so the icon name read from the
    // bus is needed to build the expected path.
    EXPECT_TRUE(folder.startsWith(dir.filePath("quorvanta-icons/" + name + "-"))) << folder.toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/" + name + ".png"));
}

// Takes the signal counts as a baseline and then makes two kinds of change: ones that leave the
// item's content as it is and must send nothing, and a setting that removes the title and must
// send exactly the title and label signals.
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
    // Parent 0 is the menu's root, depth -1 asks for the whole tree and the empty list for all
    // properties. The reply holds the revision first and the layout second, hence value(1) below.
    const QDBusMessage layout = watcher->callMenu("GetLayout", {0, -1, QStringList()});
    StatusNotifierTypes::MenuLayoutItem root;
    layout.arguments().value(1).value<QDBusArgument>() >> root;
    ASSERT_FALSE(root.children.isEmpty());
    // The menu's first row repeats the title, for hosts that show the menu but no label.
    EXPECT_EQ(root.children[0].properties.value("label").toString(), "Now · Standup");

    // Changes of the model that leave the item as it is send nothing.
    drainEvents();
    // These are copies taken after the queue was drained: signals still under way from the start
    // are already counted, and later ones do not move the baseline.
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
    // The wait ends at one more label signal. The drain after it gives a surplus label signal, or
    // an icon signal that should not come, the time to show up before the other counts are read.
    ASSERT_TRUE(spinUntil([&] { return watcher->signalCounts.value("XAyatanaNewLabel") == before.value("XAyatanaNewLabel") + 1; }));
    drainEvents();
    EXPECT_EQ(watcher->signalCounts.value("NewTitle"), before.value("NewTitle") + 1);
    EXPECT_EQ(watcher->signalCounts.value("NewIcon"), before.value("NewIcon"));
    EXPECT_EQ(itemString("XAyatanaLabel"), "");
    EXPECT_EQ(itemString("Title"), "Quorvanta");
}

// The count must follow the clock's minute and not the exact time left. Review starts at 10:09:30:
// at 10:00:00 it is 9.5 minutes away and reads "10 min", at 10:00:59 only 8 minutes 31 seconds
// remain and still nothing may be sent, and at 10:01:00 it reads "9 min". A live meeting reads the
// same throughout.
TEST_F(StatusItem, TheCountdownMovesAtMinuteBoundariesAndATickThatChangesNothingSendsNothing)
{
    struct Case {
        const char *name;
        QDateTime start;
        QString before;
        QString after; // at the next minute boundary
    };
    const Case cases[] = {
        {"a countdown", kst(3, 2, 10, 9, 30), "10 min Review", "9 min Review"},
        {"a live meeting", kst(3, 2, 9, 55), "Now · Review", "Now · Review"},
    };
    for (const Case &c : cases) {
        // Both cases use the same calendar and title, so the caches are emptied to keep the second
        // case from being answered with the first one's start time.
        CalendarService::clearCaches();
        google.setEvents("primary", QJsonArray{event("Review", c.start)});
        // The previous case left the clock at 10:01, so it goes back before the model is built and
        // refreshed.
        clock->set(kst(3, 2, 10));
        makeSignedIn();
        await(model->refresh());
        model->markBriefSeen();
        makeController();
        ASSERT_EQ(controller->shown()->title, c.before) << c.name;
        drainEvents();
        const auto before = watcher->signalCounts;
        const auto menuBefore = watcher->menuSignalCounts;

        // Ticks within the minute: nothing on the bus.
        for (int second : {5, 30, 59}) {
            // Seconds 5, 30 and 59 include the very last second of the minute, where a count based
            // on the time left would already have moved.
            clock->set(kst(3, 2, 10, 0, second));
            model->tick();
            drainEvents();
        }
        EXPECT_EQ(watcher->signalCounts, before) << c.name;
        EXPECT_EQ(watcher->menuSignalCounts, menuBefore) << c.name;

        // The minute boundary: the title moves only where it counts down.
        clock->set(kst(3, 2, 10, 1));
        model->tick();
        drainEvents();
        EXPECT_EQ(controller->shown()->title, c.after) << c.name;
        // One more signal is expected where the title changes and none where it does not, so the
        // same checks serve both cases.
        const int moved = c.after != c.before ? 1 : 0;
        // The two signals travel the bus apart: wait for both.
        ASSERT_TRUE(spinUntil([&] {
            // With moved at 0 this holds at once; the drain that follows is what would bring an
            // unwanted signal to light.
            return watcher->signalCounts.value("NewTitle") == before.value("NewTitle") + moved
                   && watcher->signalCounts.value("XAyatanaNewLabel") == before.value("XAyatanaNewLabel") + moved;
        }));
        drainEvents();
        EXPECT_EQ(watcher->signalCounts.value("NewTitle"), before.value("NewTitle") + moved) << c.name;
        EXPECT_EQ(watcher->signalCounts.value("XAyatanaNewLabel"), before.value("XAyatanaNewLabel") + moved) << c.name;
        EXPECT_EQ(watcher->signalCounts.value("NewIcon"), before.value("NewIcon")) << c.name;
        // The menu's first row carries the title too, so a moved title may also change the menu.
        // Only the case that stays put can demand silence there.
        if (!moved)
            EXPECT_EQ(watcher->menuSignalCounts, menuBefore) << c.name;
        // The controller was built on *model, so it has to go before the model does.
        controller.reset();
        model.reset();
        drainEvents();
    }
}

// No events are given to the calendar, so the refresh finds a day without meetings. The content
// names the drawn icon and has no title, which leaves the tooltip to say in words what the face
// means.
TEST_F(StatusItem, AFreeDayShowsTheDrawnIconAndSaysWhatItMeans)
{
    makeSignedIn();
    await(model->refresh());
    model->markBriefSeen();
    makeController();
    EXPECT_EQ(controller->shown(), (StatusItemContent{"quorvanta.freeDay", std::nullopt}));
    StatusNotifierTypes::ToolTip tip;
    // The property comes wrapped in a variant, and the structure inside is still a raw
    // QDBusArgument until the stream operator unpacks it.
    watcher->getProperty("ToolTip").arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> tip;
    EXPECT_EQ(tip.title, "Quorvanta");
    EXPECT_EQ(tip.description, "No more meetings today");
    // The calendar face is drawn in the icon colour.
    const QImage image = controller->image(36);
    // At size 36 this pixel is about (9, 1.75) on the icon's 18-unit grid, the middle of the
    // body's bottom stroke. The ink is black here, so its red part is 0.
    EXPECT_GT(qAlpha(image.pixel(18, 32)), 100) << "no body edge at the bottom";
    EXPECT_EQ(qRed(image.pixel(18, 32)), 0);
}

// The same Activate call opens the popup the first time and closes it the second. Closing also
// resets the shown day and records the screen as closed, so a later opening starts from today.
TEST_F(StatusItem, ClicksToggleThePopupAndClosingGoesBackToToday)
{
    makeSignedIn();
    makeController();
    pointer = QPoint(200, 10);
    watcher->callItem("Activate", {200, 10});
    ASSERT_TRUE(controller->isPopoverShown());
    EXPECT_EQ(controller->popup().mode(), PopupHost::Mode::popup);

    // Moves away from today while the popup is open; without this the reset to 0 on closing could
    // not be told from a day that never changed.
    model->showDay(2);
    EXPECT_EQ(model->dayOffset(), 2);
    watcher->callItem("Activate", {200, 10});
    EXPECT_FALSE(controller->isPopoverShown());
    EXPECT_EQ(model->dayOffset(), 0);
    EXPECT_EQ(Feedback::screen(), "closed");

    // Opening again while open changes nothing.
    controller->show();
    // The geometry is kept so that a second show() can be seen neither to move nor to resize the
    // open popup.
    const QRect first = controller->popup().geometry();
    controller->show();
    EXPECT_EQ(controller->popup().geometry(), first);
}

// The click is put in the middle of the free area's width, far from both sides, so the popup can
// be centred on it without being pushed back in from an edge.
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
    // The popup starts one pixel below the click and so leaves the clicked point itself uncovered.
    EXPECT_EQ(popup.top(), click.y() + 1);
    // A rectangle of even width has no middle pixel, so its centre may be off by one.
    EXPECT_NEAR(popup.center().x(), click.x(), 1);
    EXPECT_TRUE(area.contains(popup)) << "popup outside the screen's free area";
}

// Clicks each command row as a host would, by sending the row's id in an Event call, and records
// the signals the controller emits. Comparing the whole list checks the order as well as that no
// row fires twice or sets off another row's command.
TEST_F(StatusItem, TheMenusRowsCarryTheirCommands)
{
    make();
    makeController();
    QStringList commands;
    QObject::connect(controller.get(), &StatusItemController::settingsRequested, [&] { commands << "settings"; });
    QObject::connect(controller.get(), &StatusItemController::checkForUpdatesRequested, [&] { commands << "updates"; });
    QObject::connect(controller.get(), &StatusItemController::quitRequested, [&] { commands << "quit"; });
    // The last two arguments are the event's data and its timestamp; the rows act on the id and
    // the event name alone.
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
    // This clock moves only where the test adds to it, so the gaps between close and click are
    // exact and need no real waiting.
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    bool pressed = false;
    StatusItemController::Dependencies deps = controllerDeps();
    deps.monotonicNow = [&now] { return now; };
    // The controller asks this function whether a button is held, which lets the test tell a close
    // by a press from a close by a key.
    deps.mouseButtonDown = [&pressed] { return pressed; };
    controller = std::make_unique<StatusItemController>(*model, std::move(deps));
    controller->togglePopover();
    ASSERT_TRUE(controller->isPopoverShown());
    pressed = true;
    controller->popup().close(); // the press outside
    // The button is up again before Activate arrives, so the controller must have noted the press
    // at the moment the popup closed; asking only now would be too late.
    pressed = false;
    now += std::chrono::milliseconds(120);
    controller->togglePopover(); // the panel's Activate for that click
    EXPECT_FALSE(controller->isPopoverShown());
    // Added to the 120 ms already gone, this puts the next toggle beyond the span in which a click
    // still counts as the one that closed the popup.
    now += StatusItemController::closingClick;
    controller->togglePopover();
    EXPECT_TRUE(controller->isPopoverShown());
    // The click on the icon of an open popup still closes it.
    controller->togglePopover();
    EXPECT_FALSE(controller->isPopoverShown());
    // Closed by Escape, the next click opens it at once.
    controller->togglePopover();
    ASSERT_TRUE(controller->isPopoverShown());
    // No button is down at this close, so the same 120 ms that swallowed the earlier toggle must
    // not swallow the next one.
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
    // Typed text goes to its search field once the compositor activates it,
    // each time it opens.
    const QByteArray saved = qgetenv("XDG_SESSION_TYPE");
    // Taken out of the environment so that XDG_SESSION_TYPE alone makes the difference between the
    // two rounds.
    const QByteArray savedDisplay = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    for (const char *session : {"x11", "wayland"}) {
        qputenv("XDG_SESSION_TYPE", session);
        // The old controller goes first, before the model it refers to is set up again for the
        // next session type.
        controller.reset();
        make();
        makeSignedIn();
        auto deps = controllerDeps();
        // The real menu view serves as the popup's content, since the test needs a search field
        // that can take the focus.
        deps.root = &PopoverRoot::menuContent;
        controller = std::make_unique<StatusItemController>(*model, deps);
        PopupHost &popup = controller->popup();
        const bool wayland = std::string_view(session) == "wayland";
        // Holds in both rounds: on x11 the window must be of type Qt::Popup, on wayland it must be
        // any other type.
        EXPECT_EQ(popup.windowType() == Qt::Popup, !wayland) << session;
        // Opened twice, because taking the focus once when the window is first made would not be
        // enough: it has to happen again for a popup that was closed and shown anew.
        for (int opening = 1; opening <= 2; ++opening) {
            controller->togglePopover();
            ASSERT_TRUE(controller->isPopoverShown()) << session;
            EXPECT_TRUE(spinUntil([] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }))
                << session << ", opening " << opening;
            // Only the first opening is closed here. The second stays open for the deactivation
            // after the loop.
            if (opening == 1) {
                // Escape leaves the field; the view keeps the keyboard as the popup closes.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                spinUntil([] { return !qobject_cast<QLineEdit *>(QApplication::focusWidget()); });
                controller->closePopover();
                drainEvents();
            }
        }
        // Sent by hand in place of a real loss of focus. The wayland window must close on it,
        // while the x11 popup stays open, as it relies on its grab to notice clicks outside.
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&popup, &deactivate);
        EXPECT_EQ(controller->isPopoverShown(), !wayland) << session;
        controller->closePopover();
    }
    qputenv("XDG_SESSION_TYPE", saved);
    if (!savedDisplay.isEmpty())
        qputenv("WAYLAND_DISPLAY", savedDisplay);
}

// Sets each desktop's name in the environment, builds a new controller under it and reads the
// shortcut of the settings row from the exported menu.
TEST_F(StatusItem, SettingsShortcutIsNamedAsThePanelsMenuReadsIt)
{
    // Plasma's and LXQt's menus read Qt's key names and show nothing for
    // GTK's "comma"; the GTK menus of the other panels read only that.
    struct Case {
        const char *desktop;
        QString key;
    };
    // The last entry is a colon-separated list, as some sessions set it, so the name must be
    // handled as a list and not only as a single word.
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
        // Stays empty if the menu has no settings row, and the comparison below then fails instead
        // of passing unnoticed.
        QList<QStringList> settings;
        for (const DBusMenuExporter::Item &item : controller->statusNotifierItem()->menu().items())
            if (item.id == StatusItemController::rowSettings)
                settings = item.shortcut;
        // The outer list holds alternative shortcuts and each inner one the keys pressed together,
        // so this is a single shortcut of Control and the comma.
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
    // Written to the settings before start(), so the model finds a brief that was made earlier and
    // that nobody has opened yet.
    defaults->set(StoredBriefs::key, StoredBriefs::encode({{brief.day, brief}}));
    makeSignedIn().start();
    settle();
    ASSERT_TRUE(model->briefUnseen());

    // Set before the controller is built. With half a pulse at 20 ms, five pulses take about 200
    // ms.
    pulseHalf = std::chrono::milliseconds(20);
    makeController();
    EXPECT_TRUE(controller->briefDotShown());
    // The plain symbol, the symbol with its dot, then five fades and five
    // returns; then the dot stays and nothing more is sent.
    const int icons = 2 + 2 * StatusItemController::pulseCount;
    ASSERT_TRUE(spinUntil([&] { return watcher->signalCounts.value("NewIcon") >= icons; }));
    // The condition is never true, so the event loop runs for the full 100 ms, the length of five
    // more half pulses. A pulse too many would raise the count checked next.
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(watcher->signalCounts.value("NewIcon"), icons);

    // The dot sits at the symbol's top right, in full orange.
    const QImage dot = controller->image(18);
    // Column 15, row 2 of an 18-pixel image lies inside the dot. High alpha and red with little
    // blue tell the orange from the symbol's own ink.
    EXPECT_GT(qAlpha(dot.pixel(15, 2)), 240);
    EXPECT_GT(qRed(dot.pixel(15, 2)), 200);
    EXPECT_LT(qBlue(dot.pixel(15, 2)), 80);

    // Opening the popup marks the brief as seen in the model, and the dot goes as a result of that
    // change, which is why its absence is waited for.
    controller->show();
    EXPECT_FALSE(model->briefUnseen());
    ASSERT_TRUE(spinUntil([&] { return !controller->briefDotShown(); }));
    // The same pixel is almost empty without the dot, so the earlier reading cannot have come from
    // the symbol.
    EXPECT_LT(qAlpha(controller->image(18).pixel(15, 2)), 50);
}

// A panel that hosts items wins even where an X11 tray exists as well. With neither, nothing could
// be clicked to bring the popup up, so it becomes an ordinary window that is open from the start.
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
        // Both flags are set before makeController, since the choice checked here is the one made
        // as the controller is built.
        sniHost = row.sni;
        x11Tray = row.x11;
        makeController();
        EXPECT_EQ(controller->tray(), row.expected) << row.name;
        EXPECT_EQ(controller->popup().mode(), row.mode) << row.name;
        EXPECT_EQ(controller->isPopoverShown(), row.openAtStart) << row.name;
        // The object of the tray that was not chosen must not exist, so the item and the X11 icon
        // are never both there.
        EXPECT_EQ(controller->statusNotifierItem() != nullptr, row.expected == Tray::statusNotifier) << row.name;
        EXPECT_EQ(controller->x11TrayIcon() != nullptr, row.expected == Tray::x11) << row.name;
        // Removed before the next row, so that its tray and popup do not overlap with those of the
        // next controller.
        controller.reset();
    }
}

TEST_F(StatusItem, TheX11TrayIconCarriesTheTitleInItsTooltip)
{
    google.setEvents("primary", QJsonArray{event("Standup", kst(3, 2, 9, 55))});
    makeSignedIn();
    await(model->refresh());
    // With no host for items but an X11 tray present, the controller uses the X11 icon, which has
    // no label of its own; the title can only go into the tooltip.
    sniHost = false;
    x11Tray = true;
    makeController();
    ASSERT_NE(controller->x11TrayIcon(), nullptr);
    EXPECT_EQ(controller->x11TrayIcon()->toolTip(), "Quorvanta — Now · Standup");
    EXPECT_FALSE(controller->x11TrayIcon()->icon().isNull());
}

// Qt draws a tooltip as HTML when the text looks like markup, so a meeting title with tags in it
// could change how the tooltip looks. The title has to reach the user as typed.
TEST_F(StatusItem, TheX11TrayTooltipShowsATitleOfMarkupAsItsCharacters)
{
    google.setEvents("primary", QJsonArray{event("<b>Standup</b>", kst(3, 2, 9, 55))});
    makeSignedIn();
    await(model->refresh());
    sniHost = false;
    x11Tray = true;
    makeController();
    ASSERT_NE(controller->x11TrayIcon(), nullptr);
    const QString tip = controller->x11TrayIcon()->toolTip();
    // Two forms are accepted: text that Qt takes as plain, or markup in which the title's own tags
    // are escaped. A raw tag inside text that Qt would render is not.
    ASSERT_FALSE(Qt::mightBeRichText(tip) && tip.contains("<b>")) << qPrintable(tip);
    // Lays the tooltip out as Qt would, which turns escaped characters back into the ones the user
    // sees.
    QTextDocument shown;
    shown.setHtml(tip);
    // The title is shortened to fit; what is left of it is its own characters.
    EXPECT_TRUE((Qt::mightBeRichText(tip) ? shown.toPlainText() : tip).startsWith("Quorvanta — Now · <b>Standup"))
        << qPrintable(tip);
}

TEST_F(StatusItem, FallsBackWhenThePanelGoesAndReturnsWhenItComesBack)
{
    make();
    // The X11 tray is there from the beginning and still not used, which makes it the place to
    // fall back to once the panel goes.
    x11Tray = true;
    makeController();
    ASSERT_EQ(controller->tray(), Tray::statusNotifier);

    // Stands for the panel quitting while the application runs.
    watcher->stop();
    ASSERT_TRUE(spinUntil([&] { return controller->tray() == Tray::x11; }));
    EXPECT_NE(controller->x11TrayIcon(), nullptr);

    // A new watcher on a new connection starts with no registrations, so the count of 1 below
    // means that the item registered itself again, and only once.
    watcher = std::make_unique<FakeStatusNotifierWatcher>(bus.connect("panel-again"));
    ASSERT_TRUE(watcher->start());
    ASSERT_TRUE(spinUntil([&] { return controller->tray() == Tray::statusNotifier; }));
    EXPECT_EQ(controller->x11TrayIcon(), nullptr);
    EXPECT_EQ(watcher->registrations.size(), 1);
}

// The opaque pixels' colour of the pixmap a host draws at 22 px.
QColor pixmapInk(const QDBusMessage &reply)
{
    StatusNotifierTypes::IconPixmapList pixmaps;
    reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> pixmaps;
    for (const auto &pixmap : pixmaps) {
        // An item offers its image in several sizes; the others are passed over.
        if (pixmap.width != 22)
            continue;
        // Four bytes make a pixel, and i + 3 < size keeps a cut-off last pixel from being read.
        // Pixels at the symbol's soft edges have an alpha below 255 and are skipped.
        for (int i = 0; i + 3 < pixmap.bytes.size(); i += 4) {
            // ARGB in network byte order.
            if (quint8(pixmap.bytes[i]) == 255)
                return QColor(quint8(pixmap.bytes[i + 1]), quint8(pixmap.bytes[i + 2]), quint8(pixmap.bytes[i + 3]));
        }
    }
    // An invalid colour equals none of the expected ones, so a missing size or an image without
    // opaque pixels fails the caller's check.
    return {};
}

// A colour told by the panel comes first: the first row also has a theme icon and still expects
// the drawn image in that colour. The theme's name is used only where no colour is told, and black
// drawings are the last resort.
TEST_F(StatusItem, SymbolsTakeThePanelsColourElseGoByAThemeNameTheHostColours)
{
    // Signed out: the warning symbol, whose theme icon is "appointment-missed".
    const struct {
        const char *name;
        std::optional<QColor> panel;
        QStringList theme;
        QColor ink;
        QString iconName; // empty: our own image in our folder
    } table[] = {
        {"a dark panel that tells its colour", QColor(0xee, 0xee, 0xec), {"appointment-missed-symbolic"},
         QColor(0xee, 0xee, 0xec), {}},
        {"a light panel that tells its colour", QColor(0x2e, 0x34, 0x36), {}, QColor(0x2e, 0x34, 0x36), {}},
        {"no colour told, the theme has the symbol", std::nullopt, {"appointment-missed-symbolic"}, QColor(Qt::black),
         "appointment-missed-symbolic"},
        {"no colour told, no theme icon", std::nullopt, {}, QColor(Qt::black), {}},
    };
    make();
    for (const auto &row : table) {
        panelColor = row.panel;
        themeIcons = row.theme;
        makeController();
        EXPECT_EQ(controller->symbolColor(), row.ink) << row.name;
        // The pixmap is sent in every case, also beside a theme name, so a host that ignores names
        // gets the same ink as symbolColor() reports.
        EXPECT_EQ(pixmapInk(watcher->getProperty("IconPixmap")), row.ink) << row.name;
        const QString name = itemString("IconName");
        if (row.iconName.isEmpty()) {
            // QColor::name() gives "#eeeeec" for the first row and mid(1) drops the "#", so the
            // icon's name goes on with "-eeeeec". A change of colour thus gives a new name, and a
            // host that caches by name does not keep the old image.
            EXPECT_TRUE(name.startsWith("quorvanta-calendar-badge-exclamationmark-" + row.ink.name().mid(1))) << row.name;
            EXPECT_TRUE(QFile::exists(itemString("IconThemePath") + "/" + name + ".png")) << row.name;
        } else {
            EXPECT_EQ(name, row.iconName) << row.name;
            // Without a folder of ours the host looks the name up in its own theme.
            EXPECT_EQ(itemString("IconThemePath"), "") << row.name;
        }
        controller.reset();
    }
}

// Opens and closes the popup once under each kind of tray. Both texts must be empty while it is
// open and return with the meeting's title afterwards.
TEST_F(StatusItem, ThePanelsTooltipIsHiddenWhileThePopupIsShown)
{
    google.setEvents("primary", QJsonArray{event("Standup", kst(3, 2, 9, 55))});
    makeSignedIn();
    await(model->refresh());
    model->markBriefSeen();
    const auto tooltip = [this] {
        StatusNotifierTypes::ToolTip tip;
        watcher->getProperty("ToolTip").arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> tip;
        return tip;
    };
    x11Tray = true;
    for (Tray tray : {Tray::statusNotifier, Tray::x11}) {
        // The X11 tray is available in both rounds, so this flag alone decides which one is
        // chosen.
        sniHost = tray == Tray::statusNotifier;
        makeController();
        ASSERT_EQ(controller->tray(), tray);
        // Read before the popup opens. Later checks ask only for more than these, as the number of
        // signals sent for one opening is not fixed.
        const int announced = watcher->signalCounts.value("NewToolTip");
        const int titled = watcher->signalCounts.value("NewTitle");
        controller->show();
        drainEvents();
        if (tray == Tray::statusNotifier) {
            // A default-made ToolTip has all its parts empty, so this also rules out an icon left
            // behind in it.
            EXPECT_EQ(tooltip(), StatusNotifierTypes::ToolTip{});
            EXPECT_GT(watcher->signalCounts.value("NewToolTip"), announced) << "the host is told";
            // Xfce's tray shows the title where the tooltip is empty.
            EXPECT_EQ(itemString("Title"), "");
            EXPECT_GT(watcher->signalCounts.value("NewTitle"), titled) << "the host is told";
        } else {
            EXPECT_EQ(controller->x11TrayIcon()->toolTip(), "");
        }
        controller->closePopover();
        drainEvents();
        if (tray == Tray::statusNotifier) {
            EXPECT_EQ(tooltip().title, "Now · Standup");
            EXPECT_EQ(itemString("Title"), "Now · Standup");
        } else
            EXPECT_EQ(controller->x11TrayIcon()->toolTip(), "Quorvanta — Now · Standup");
        controller.reset();
    }
}

TEST_F(StatusItem, OpeningsWithoutAClickOpenWhereTheItemWasLastClicked)
{
    make();
    makeController();
    const QRect area = PopupHost::screens().front().available;

    // Before any click nothing tells where the item is; the pointer (here in
    // the middle of a screen without panels) is not it.
    pointer = area.center() + QPoint(200, 150);
    controller->show();
    ASSERT_TRUE(controller->isPopoverShown());
    // The pointer is 200 pixels to the right of the middle and 150 below it, so a popup placed by
    // the pointer would miss the 2-pixel tolerance.
    EXPECT_NEAR(controller->popup().frameGeometry().center().x(), area.center().x(), 2);
    EXPECT_NEAR(controller->popup().frameGeometry().center().y(), area.center().y(), 2);
    controller->closePopover();

    // A click on the item.
    const QPoint click(area.right() - 300, area.top() + 4);
    pointer = click;
    // This call is what teaches the controller where the item is; the openings further down have
    // no position of their own.
    watcher->callItem("Activate", {click.x(), click.y()});
    ASSERT_TRUE(controller->isPopoverShown());
    // Kept as the reference: the later openings must match the whole frame, not just its top edge.
    const QRect underTheItem = controller->popup().frameGeometry();
    EXPECT_EQ(underTheItem.top(), click.y() + 1);
    controller->closePopover();

    // A second start (the openPopover hook), the menu's first row and an
    // alert's "Open note" open it there, wherever the pointer is.
    pointer = area.center();
    controller->show();
    EXPECT_EQ(controller->popup().frameGeometry(), underTheItem) << "second start";
    controller->closePopover();
    watcher->callMenu("Event", {int(StatusItemController::rowTitle), QString("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    ASSERT_TRUE(spinUntil([&] { return controller->isPopoverShown(); }));
    EXPECT_EQ(controller->popup().frameGeometry(), underTheItem) << "the menu's first row";
}

// Puts a plain widget of a chosen size into the popup and changes its height while the popup is
// open. The edge next to the item must stay where it is, so all growth goes away from the item.
TEST_F(StatusItem, AGrowingPopupIsPlacedAgainInsideTheScreen)
{
    make();
    QWidget *content = nullptr;
    auto deps = controllerDeps();
    // Keeps a pointer to the widget the popup is given. It is null until the first opening builds
    // the content, so the size may be changed only after togglePopover.
    deps.root = [&content](AppModel &) {
        content = new QWidget;
        content->setFixedSize(360, 200);
        return content;
    };
    controller = std::make_unique<StatusItemController>(*model, deps);
    ASSERT_TRUE(spinUntil([&] { return controller->statusNotifierItem()->isRegistered(); }));
    const QRect area = PopupHost::screens().front().available;

    // An item low on the screen: the popup opens above it and grows upwards,
    // as over a bottom panel; one high on the screen grows downwards.
    for (const QPoint click : {QPoint(area.center().x(), area.bottom() - 2), QPoint(area.center().x(), area.top() + 2)}) {
        const bool low = click.y() > area.center().y();
        pointer = click;
        controller->togglePopover(click);
        ASSERT_TRUE(controller->isPopoverShown());
        // The last step shrinks again. A popup that was only pushed back inside the screen while
        // growing would then be left away from the item.
        for (int height : {200, 420, 640, 200}) {
            content->setFixedSize(360, height);
            ASSERT_TRUE(spinUntil([&] { return controller->popup().height() == height; })) << height;
            drainEvents();
            const QRect popup = controller->popup().frameGeometry();
            EXPECT_TRUE(area.contains(popup)) << height;
            // The bottom of a QRect is its last row, so click.y() - 1 means the popup ends just
            // above the clicked point.
            if (low)
                EXPECT_EQ(popup.bottom(), click.y() - 1) << "above the item at " << height;
            else
                EXPECT_EQ(popup.top(), click.y() + 1) << "below the item at " << height;
        }
        controller->closePopover();
    }
}

// Runs the same steps with two keeping times. After one hour's grace the very same views come
// back; after 0 ms they have been destroyed and are built anew, yet the search text and the
// unfolded meeting must look the same to the user.
TEST_F(StatusItem, TheClosedPopupIsReleasedAfterAWhileAndOpensAsItWasLeft)
{
    makeSignedIn();
    pointer = QPoint(400, 4);
    const struct {
        const char *name;
        std::chrono::milliseconds keep;
        bool sameViews;
    } cases[] = {
        {"opened again within the time", std::chrono::hours(1), true},
        {"opened again after it", std::chrono::milliseconds(0), false},
    };
    for (const auto &c : cases) {
        auto deps = controllerDeps();
        deps.root = &PopoverRoot::menuContent;
        deps.keepClosedPopup = c.keep;
        controller = std::make_unique<StatusItemController>(*model, deps);
        ASSERT_TRUE(spinUntil([&] { return controller->statusNotifierItem()->isRegistered(); })) << c.name;
        drainEvents();
        // Nothing of the popup exists before it first opens.
        EXPECT_FALSE(controller->holdsPopup()) << c.name;

        watcher->callItem("Activate", {400, 4});
        ASSERT_TRUE(controller->isPopoverShown()) << c.name;
        // A QPointer turns null once the view is destroyed, so the comparison with the new view
        // below never uses a dangling address, even if the new one is made at the same place.
        QPointer<MenuContentView> first = qobject_cast<MenuContentView *>(controller->popup().root());
        ASSERT_NE(first, nullptr) << c.name;
        ASSERT_TRUE(spinUntil([] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; })) << c.name;
        QTest::keyClicks(QApplication::focusWidget(), "rev");
        // The case's name is part of the id, so the second case cannot pass on a value left over
        // from the first.
        const QString unfolded = QStringLiteral("primary|") + QLatin1String(c.name);
        first->viewState().setExpandedID(unfolded);
        controller->closePopover();
        ASSERT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); })) << c.name;
        drainEvents();
        // Release happens from the event loop even with a time of 0, so it is waited for. In the
        // other case the popup must still be held after the drain.
        if (!c.sameViews)
            ASSERT_TRUE(spinUntil([&] { return !controller->holdsPopup(); })) << c.name;
        EXPECT_EQ(controller->holdsPopup(), c.sameViews) << c.name;

        // The next opening shows the typed search and the unfolded meeting as they were.
        watcher->callItem("Activate", {400, 4});
        ASSERT_TRUE(controller->isPopoverShown()) << c.name;
        auto *shown = qobject_cast<MenuContentView *>(controller->popup().root());
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_EQ(first == shown, c.sameViews) << c.name;
        EXPECT_EQ(shown->searchBar()->field()->text(), "rev") << c.name;
        EXPECT_EQ(model->searchQuery(), "rev") << c.name;
        EXPECT_EQ(shown->viewState().expandedID(), unfolded) << c.name;
        controller->closePopover();
        ASSERT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); })) << c.name;
        controller.reset();
        // The model outlives the controller and keeps the query, so it is emptied here for the
        // next case to start without one.
        model->clearSearch();
        drainEvents();
    }
}

TEST_F(StatusItem, ThePopupTakesTheKeyboardAsItOpens)
{
    makeSignedIn();
    auto deps = controllerDeps();
    deps.root = &PopoverRoot::menuContent;
    controller = std::make_unique<StatusItemController>(*model, deps);
    ASSERT_TRUE(spinUntil([&] { return controller->statusNotifierItem()->isRegistered(); }));
    int settings = 0;
    // The hook is global and stands in for the settings window; counting its calls shows that the
    // shortcut got through.
    AppActions::openSettings = [&] { ++settings; };

    pointer = QPoint(400, 4);
    watcher->callItem("Activate", {400, 4});
    ASSERT_TRUE(controller->isPopoverShown());
    // Typed text goes to the search field at once, and the popup's keys work.
    QWidget *focused = QApplication::focusWidget();
    // Looked at directly, without waiting: the focus has to be in place by the time the popup
    // counts as shown.
    ASSERT_NE(focused, nullptr) << "the popup opened without a focus widget";
    EXPECT_TRUE(controller->popup().isAncestorOf(focused));
    ASSERT_NE(qobject_cast<QLineEdit *>(focused), nullptr);
    QTest::keyClicks(focused, "rev");
    EXPECT_EQ(model->searchQuery(), "rev");
    // Sent to the search field, so the popup's shortcuts must work while text is being typed.
    QTest::keyClick(focused, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settings, 1);
    // Escape leaves the search field; the popup keeps the keyboard, and Ctrl+F goes back to the field.
    QTest::keyClick(focused, Qt::Key_Escape);
    // Waits for another widget to have the focus, not just for the field to lose it, since keys
    // pressed with no focus widget would go nowhere.
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != focused; }));
    EXPECT_TRUE(controller->popup().isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(spinUntil([&] { return QApplication::focusWidget() == focused; }));

    // Closed from the view (Escape twice: the field, then the popup) and
    // opened again, by the icon or a second start: the typing goes to the
    // search field again.
    QTest::keyClick(focused, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != focused; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); }));
    drainEvents();
    const struct {
        const char *opening;
        QString typed;
    } openings[] = {{"the icon", "okapi"}, {"a second start", "zebra"}};
    for (const auto &row : openings) {
        if (QString::fromLatin1(row.opening) == "the icon")
            watcher->callItem("Activate", {400, 4});
        else
            controller->show();
        ASSERT_TRUE(controller->isPopoverShown()) << row.opening;
        // Compares with the field of the first opening, which works because a popup opened again
        // so soon still has its old views.
        EXPECT_EQ(QApplication::focusWidget(), focused) << row.opening;
        QTest::keyClicks(QApplication::focusWidget(), row.typed);
        // Checks the end only, as text from the opening before may still stand in front of it.
        EXPECT_TRUE(model->searchQuery().endsWith(row.typed)) << row.opening << ": " << model->searchQuery().toStdString();
        controller->closePopover();
        ASSERT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); }));
        drainEvents();
    }
    // The hook refers to the local counter, so it is emptied before that counter goes out of
    // scope.
    AppActions::openSettings = nullptr;
}

TEST_F(StatusItem, OneEscapeClosesThePopupWhenNothingWasTyped)
{
    // The search field takes the keyboard as the popup opens; an Escape with
    // nothing typed is the user's wish to close, not to leave the field.
    // Typed text, or a field the user chose with Ctrl+F, still makes the
    // first Escape clear the search and leave the field.
    makeSignedIn();
    auto deps = controllerDeps();
    deps.root = &PopoverRoot::menuContent;
    controller = std::make_unique<StatusItemController>(*model, deps);
    struct Case {
        const char *name;
        // Brings the focused field into the state under test, just before the first Escape.
        std::function<void(QWidget *field)> before;
        bool firstEscapeCloses;
    };
    const Case cases[] = {
        {"nothing typed", [](QWidget *) {}, true},
        {"typed text", [](QWidget *field) { QTest::keyClicks(field, "rev"); }, false},
        {"typed and erased", [](QWidget *field) {
             // The field is empty again afterwards, and the first Escape still must not close the
             // popup: what counts is that the user has typed, not what the field holds.
             QTest::keyClicks(field, "r");
             QTest::keyClick(field, Qt::Key_Backspace);
         }, false},
        {"the field chosen with Ctrl+F", [](QWidget *field) {
             // The field already has the focus, so this changes nothing visible; it only makes the
             // field the user's own choice.
             QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
         }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller->togglePopover();
        ASSERT_TRUE(controller->isPopoverShown());
        // The Escape has to reach the search field, so the case starts only once the field has the
        // focus.
        ASSERT_TRUE(spinUntil([] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
        QWidget *field = QApplication::focusWidget();
        c.before(field);
        QTest::keyClick(field, Qt::Key_Escape);
        if (c.firstEscapeCloses) {
            EXPECT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); }));
        } else {
            // The first Escape moves the focus to another widget and empties the search, while the
            // popup stays open.
            EXPECT_TRUE(spinUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != field; }));
            EXPECT_TRUE(controller->isPopoverShown());
            EXPECT_EQ(model->searchQuery(), QString());
            // The second Escape closes it.
            if (QWidget *now = QApplication::focusWidget())
                QTest::keyClick(now, Qt::Key_Escape);
            EXPECT_TRUE(spinUntil([&] { return !controller->isPopoverShown(); }));
        }
        // Closes a popup that a failed case left open; otherwise the next togglePopover would
        // close it instead of opening one.
        controller->closePopover();
        drainEvents();
    }
}

} // namespace
