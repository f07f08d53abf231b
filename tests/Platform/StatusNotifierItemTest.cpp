/*
 * Drives StatusNotifierItem over a private bus from the side of a tray host. The fixture puts a
 * fake watcher and the item on separate connections, so that properties, signals and clicks really
 * cross the bus. Tests set the item's content, publish it, wait for the registration and then read
 * back what the host sees. Others take its name, stop the watcher or drop the item to see how it
 * registers again, and the last group does the same reading and clicking for the exported menu.
 * All of it runs in one thread, so the tests must keep the event loop turning while they wait.
 */
#include "Platform/StatusNotifierItem.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeStatusNotifierWatcher.h"
#include "testkit/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QDBusVariant>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <time.h>

#include <gtest/gtest.h>

using namespace QuorvantaTest;
using namespace StatusNotifierTypes;

namespace {

// Gives each test a bus, a started watcher and an item that is not yet published, so that a test
// can set content or disturb the bus first.
class StatusNotifierItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies may use watcher and
        // item without checking them.
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not available";
        watcher = std::make_unique<FakeStatusNotifierWatcher>(bus.connect("host"));
        ASSERT_TRUE(watcher->start());
        item = std::make_unique<StatusNotifierItem>(bus.connect("app"), QStringLiteral("quorvanta"));
    }

    // publish returns before the watcher has answered, hence the wait for isRegistered. A failed
    // ASSERT in here leaves this helper, not the test that called it.
    void publish()
    {
        ASSERT_TRUE(item->publish());
        ASSERT_TRUE(spinUntil([&] { return item->isRegistered(); }));
    }

    QVariant property(const QString &name)
    {
        const QDBusMessage reply = watcher->getProperty(name);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name.toStdString() << " " << reply.errorMessage().toStdString();
        // The reply wraps the value in a D-Bus variant, which is taken off here. An error reply
        // fails the expectation above, and the caller then compares against an invalid QVariant.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Members are destroyed in reverse order, so the item and the watcher go while their bus still
    // exists.
    PrivateBus bus;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    std::unique_ptr<StatusNotifierItem> item;
};

QImage solid(int size, QColor color)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST_F(StatusNotifierItemTest, RegistersWithTheWatcherUnderItsServiceName)
{
    publish();
    EXPECT_TRUE(item->serviceName().startsWith("org.kde.StatusNotifierItem-"));
    EXPECT_TRUE(item->serviceName().endsWith("-1"));
    // The watcher records the service name and the object path joined together.
    EXPECT_EQ(watcher->registrations, QStringList{item->serviceName() + "/StatusNotifierItem"});
}

TEST_F(StatusNotifierItemTest, EveryPropertyAHostReadsHasItsWireType)
{
    // Content is set before publishing, so the host must find it on its first read, without a
    // change signal.
    item->setIcon("quorvanta-calendar", {solid(16, Qt::red), solid(22, Qt::red)}, "/tmp/icons");
    item->setTitle("Now · Standup");
    item->setLabel("Now · Standup", "Now · Standup");
    publish();

    const std::vector<std::pair<QString, QString>> table{
        {"Category", "s"},      {"Id", "s"},          {"Title", "s"},         {"Status", "s"},
        {"WindowId", "i"},      {"IconThemePath", "s"}, {"IconName", "s"},    {"IconPixmap", "a(iiay)"},
        {"OverlayIconName", "s"}, {"AttentionIconName", "s"}, {"AttentionIconPixmap", "a(iiay)"},
        {"ToolTip", "(sa(iiay)ss)"}, {"ItemIsMenu", "b"}, {"Menu", "o"},      {"XAyatanaLabel", "s"},
        {"XAyatanaLabelGuide", "s"},
    };
    // Compares the signatures as sent: a host that expects one type may not read another, even
    // where Qt would convert it.
    for (const auto &[name, signature] : table)
        EXPECT_EQ(watcher->propertySignature(name), signature) << name.toStdString();

    EXPECT_EQ(property("Category").toString(), "ApplicationStatus");
    EXPECT_EQ(property("Id").toString(), "quorvanta");
    EXPECT_EQ(property("Status").toString(), "Active");
    EXPECT_EQ(property("Title").toString(), "Now · Standup");
    EXPECT_EQ(property("IconName").toString(), "quorvanta-calendar");
    EXPECT_EQ(property("IconThemePath").toString(), "/tmp/icons");
    EXPECT_EQ(property("XAyatanaLabel").toString(), "Now · Standup");
    EXPECT_FALSE(property("ItemIsMenu").toBool());
    // A real menu path: some hosts hide an item whose menu is /NO_DBUSMENU.
    EXPECT_EQ(property("Menu").value<QDBusObjectPath>().path(), "/MenuBar");

    ToolTip tip;
    // A structure arrives still packed as a QDBusArgument and has to be unpacked into its type.
    property("ToolTip").value<QDBusArgument>() >> tip;
    EXPECT_EQ(tip.title, "Now · Standup");
}

TEST_F(StatusNotifierItemTest, PixmapsAreArgbInNetworkByteOrder)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The four channels differ, so any wrong order shows. The pixel is 0x80112233, which a
    // little-endian machine holds as 33 22 11 80 and the bus must carry as 80 11 22 33.
    image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0x80));
    item->setIcon("x", {image, solid(48, Qt::blue)}, {});
    publish();

    IconPixmapList pixmaps;
    property("IconPixmap").value<QDBusArgument>() >> pixmaps;
    // Both sizes are sent, in the order they were given, so a host can pick one.
    ASSERT_EQ(pixmaps.size(), 2);
    EXPECT_EQ(pixmaps[0].width, 16);
    EXPECT_EQ(pixmaps[0].height, 16);
    EXPECT_EQ(pixmaps[1].width, 48);
    // Four bytes a pixel and no padding between rows: 1024 bytes.
    ASSERT_EQ(pixmaps[0].bytes.size(), 16 * 16 * 4);
    // A, R, G, B, whatever the machine's byte order.
    EXPECT_EQ(uchar(pixmaps[0].bytes[0]), 0x80);
    EXPECT_EQ(uchar(pixmaps[0].bytes[1]), 0x11);
    EXPECT_EQ(uchar(pixmaps[0].bytes[2]), 0x22);
    EXPECT_EQ(uchar(pixmaps[0].bytes[3]), 0x33);
    // Opaque blue is ff 00 00 ff: alpha comes first and blue last.
    EXPECT_EQ(uchar(pixmaps[1].bytes[0]), 0xff);
    EXPECT_EQ(uchar(pixmaps[1].bytes[3]), 0xff);
}

TEST_F(StatusNotifierItemTest, ChangeSignalsGoOutOnlyWhenTheValueChanged)
{
    publish();
    // Each value is set twice, but only the first call changes it.
    item->setTitle("A");
    item->setTitle("A");
    item->setLabel("A", "A");
    item->setLabel("A", "A");
    item->setIcon("one", {solid(16, Qt::red)}, {});
    item->setIcon("one", {solid(16, Qt::red)}, {});
    // Same name, other pixels: the image counts as a change as well, which makes the second
    // NewIcon.
    item->setIcon("one", {solid(16, Qt::green)}, {});
    // The icon is set last, so the signals sent before it have arrived once its second one has.
    ASSERT_TRUE(spinUntil([&] { return watcher->signalCounts.value("NewIcon") == 2; }));
    // Lets a surplus signal still under way arrive before the counts are compared.
    drainEvents();
    EXPECT_EQ(watcher->signalCounts.value("NewTitle"), 1);
    // Nothing sets a tooltip here; the one signal comes from the new title, which the tooltip
    // shows.
    EXPECT_EQ(watcher->signalCounts.value("NewToolTip"), 1);
    EXPECT_EQ(watcher->signalCounts.value("XAyatanaNewLabel"), 1);
    EXPECT_EQ(watcher->lastLabel, (QVariantList{"A", "A"}));
    EXPECT_EQ(watcher->signalCounts.value("NewIcon"), 2);
}

TEST_F(StatusNotifierItemTest, HostClicksArriveWithTheirPosition)
{
    publish();
    std::vector<QPoint> activated;
    std::vector<QPoint> secondary;
    QObject::connect(item.get(), &StatusNotifierItem::activated, [&](QPoint p) { activated.push_back(p); });
    QObject::connect(item.get(), &StatusNotifierItem::secondaryActivated, [&](QPoint p) { secondary.push_back(p); });
    // The reply alone does not prove the click got through; the lists below show that each call
    // raised its own signal, once.
    EXPECT_EQ(watcher->callItem("Activate", {812, 25}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(watcher->callItem("SecondaryActivate", {3, 4}).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0], QPoint(812, 25));
    ASSERT_EQ(secondary.size(), 1);
    EXPECT_EQ(secondary[0], QPoint(3, 4));
}

TEST_F(StatusNotifierItemTest, OnlyTheProtocolsMembersAreOnTheBus)
{
    publish();
    QDBusMessage introspect = QDBusMessage::createMethodCall(item->serviceName(), "/StatusNotifierItem",
                                                             "org.freedesktop.DBus.Introspectable", "Introspect");
    // BlockWithGui keeps the event loop running during the call; the item lives in this thread and
    // could not answer a plain blocking one.
    const QDBusMessage reply = bus.connect("probe").call(introspect, QDBus::BlockWithGui, 5000);
    const QString xml = reply.arguments().value(0).toString();
    EXPECT_TRUE(xml.contains("org.kde.StatusNotifierItem"));
    // The class's own Qt signals, and those of QObject, must not be exported along with the
    // protocol's.
    EXPECT_FALSE(xml.contains("registrationChanged"));
    EXPECT_FALSE(xml.contains("destroyed"));
    EXPECT_FALSE(xml.contains("local."));
}

// Another process of the session may own the item's name before the item
// takes it (the name is made from the pid): the item is published under a
// fresh name, and under its connection's unique name once those are taken too.
TEST_F(StatusNotifierItemTest, TakesAFreshNameWhenAnotherProcessHoldsItsName)
{
    const QString first = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    QDBusConnection squatter = bus.connect("squatter");
    // Must come before publish, so that the item finds its first choice taken.
    ASSERT_TRUE(squatter.registerService(first));
    publish();
    EXPECT_NE(item->serviceName(), first);
    EXPECT_EQ(watcher->registrations, QStringList{item->serviceName() + "/StatusNotifierItem"});
    EXPECT_EQ(property("Id").toString(), "quorvanta");

    // Every name of this pid taken: the unique name, which no one else can own.
    item.reset();
    for (int n = 1; n <= 64; ++n)
        squatter.registerService(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(n));
    QDBusConnection app = bus.connect("app-squatted");
    item = std::make_unique<StatusNotifierItem>(app, QStringLiteral("quorvanta"));
    // Forgets the first item's registration, so that the comparison below sees just the new one.
    watcher->registrations.clear();
    publish();
    // The bus assigns the unique name to the connection itself, so no other connection can take
    // it.
    EXPECT_EQ(item->serviceName(), app.baseService());
    EXPECT_EQ(watcher->registrations, QStringList{app.baseService() + "/StatusNotifierItem"});
    EXPECT_EQ(property("Id").toString(), "quorvanta");
}

TEST_F(StatusNotifierItemTest, RegistersAgainWhenTheWatcherRestarts)
{
    publish();
    std::vector<bool> changes;
    QObject::connect(item.get(), &StatusNotifierItem::registrationChanged, [&](bool r) { changes.push_back(r); });
    watcher->stop();
    ASSERT_TRUE(spinUntil([&] { return !item->isRegistered(); }));

    // A new watcher on a new connection knows nothing of the item, so any entry in its list comes
    // from registering again.
    watcher = std::make_unique<FakeStatusNotifierWatcher>(bus.connect("host2"));
    ASSERT_TRUE(watcher->start());
    ASSERT_TRUE(spinUntil([&] { return item->isRegistered(); }));
    EXPECT_EQ(watcher->registrations, QStringList{item->serviceName() + "/StatusNotifierItem"});
    // At least two changes, as others may come between: the first tells of the loss and the last
    // of the return.
    ASSERT_GE(changes.size(), 2);
    EXPECT_FALSE(changes.front());
    EXPECT_TRUE(changes.back());
}

// A panel that was busy as the item registered may fail to read it and let it
// go while the item is still on the bus: the item registers again, under the
// connection's unique name, however the watcher names it; another item's going
// changes nothing.
TEST_F(StatusNotifierItemTest, RegistersAgainWhenTheHostDropsTheItem)
{
    // The connection is kept at hand because its unique name is what the item must register under
    // after a drop.
    QDBusConnection app = bus.connect("app-unique");
    item = std::make_unique<StatusNotifierItem>(app, QStringLiteral("quorvanta"));
    publish();
    std::vector<bool> changes;
    QObject::connect(item.get(), &StatusNotifierItem::registrationChanged, [&](bool r) { changes.push_back(r); });
    const QString again = app.baseService() + "/StatusNotifierItem";
    // The list is built before the loop starts, so all three forms use the names the item had
    // before its first drop.
    for (const QString &named :
         {item->serviceName(), item->serviceName() + "/StatusNotifierItem", app.baseService() + "@/StatusNotifierItem"}) {
        SCOPED_TRACE(named.toStdString());
        watcher->dropItem(named);
        // Without this an entry left from the last round could satisfy the wait at once.
        watcher->registrations.clear();
        EXPECT_TRUE(spinUntil([&] { return watcher->registrations == QStringList{again}; }));
    }
    watcher->dropItem("org.kde.StatusNotifierItem-1-1");
    // A condition that stays false makes this a plain wait of 700 ms with the event loop running,
    // long enough for a wrong registration to show.
    spinUntil([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_EQ(watcher->registrations, QStringList{again});
    EXPECT_TRUE(item->isRegistered());
    EXPECT_EQ(std::count(changes.begin(), changes.end(), false), 0) << "the item never counted as unregistered";
}

// A host that drops the item each time is not asked forever: the item then
// counts as unregistered, so the app falls back to another way to show itself.
TEST_F(StatusNotifierItemTest, GivesUpOnAHostThatKeepsDroppingTheItem)
{
    publish();
    std::vector<bool> changes;
    QObject::connect(item.get(), &StatusNotifierItem::registrationChanged, [&](bool r) { changes.push_back(r); });
    // Three drops are each answered by a new registration; the fourth, after the loop, is not.
    for (int time = 1; time <= 3; ++time) {
        // The name is read from the watcher each time, as the item may come back under another
        // one.
        watcher->dropItem(watcher->registrations.value(0));
        ASSERT_TRUE(spinUntil([&] { return watcher->registrations.size() == 1; })) << "time " << time;
    }
    watcher->dropItem(watcher->registrations.value(0));
    ASSERT_TRUE(spinUntil([&] { return !item->isRegistered(); }));
    // Waits on to see that no late registration follows after the item has given up.
    spinUntil([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_TRUE(watcher->registrations.isEmpty());
    ASSERT_FALSE(changes.empty());
    EXPECT_FALSE(changes.back());
    // The three drops it recovered from were not announced; the app hears of the loss once, at the
    // end.
    EXPECT_EQ(std::count(changes.begin(), changes.end(), false), 1);
}

TEST_F(StatusNotifierItemTest, WaitsForAWatcherThatStartsLater)
{
    watcher->stop();
    // publish succeeds without a watcher, as being on the bus and being registered are separate
    // steps.
    ASSERT_TRUE(item->publish());
    drainEvents();
    EXPECT_FALSE(item->isRegistered());
    ASSERT_TRUE(watcher->start());
    ASSERT_TRUE(spinUntil([&] { return item->isRegistered(); }));
}

// --- The menu ---

std::vector<DBusMenuExporter::Item> rows()
{
    // The ids are what clicks and property calls refer to; 0 is left out because it names the
    // menu's root. Row 2 has no label and is the separator.
    return {{1, "Standup", true, true, false, {}},
            {2, {}, true, true, true, {}},
            {3, "Settings…", true, true, false, {{"Control", "comma"}}},
            {4, "Quit Quorvanta", true, true, false, {{"Control", "q"}}}};
}

TEST_F(StatusNotifierItemTest, MenuLayoutHasEveryRowWithItsProperties)
{
    item->menu().setItems(rows());
    publish();
    // Asks from the root (0) to any depth (-1), and the empty list of names means every property.
    const QDBusMessage reply = watcher->callMenu("GetLayout", {0, -1, QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.signature(), "u(ia{sv}av)");
    MenuLayoutItem layout;
    // Value 0 is the layout's revision number; the tree itself is value 1.
    reply.arguments().value(1).value<QDBusArgument>() >> layout;
    EXPECT_EQ(layout.id, 0);
    EXPECT_EQ(layout.properties.value("children-display").toString(), "submenu");
    ASSERT_EQ(layout.children.size(), 4);
    EXPECT_EQ(layout.children[0].properties.value("label").toString(), "Standup");
    EXPECT_EQ(layout.children[1].properties.value("type").toString(), "separator");
    EXPECT_EQ(layout.children[2].properties.value("label").toString(), "Settings…");
    const auto shortcut = layout.children[3].properties.value("shortcut").value<QDBusArgument>();
    // Read before the values are taken out, since unpacking moves the argument on. A shortcut is a
    // list of key combinations, each a list of strings, hence the two arrays.
    EXPECT_EQ(shortcut.currentSignature(), "aas");
    QList<QStringList> keys;
    shortcut >> keys;
    EXPECT_EQ(keys, (QList<QStringList>{{"Control", "q"}}));

    const QDBusMessage group = watcher->callMenu("GetGroupProperties", {QVariant::fromValue(QList<int>{3}), QStringList{"label"}});
    ASSERT_EQ(group.type(), QDBusMessage::ReplyMessage) << group.errorMessage().toStdString();
    MenuItemPropertiesList properties;
    group.arguments().value(0).value<QDBusArgument>() >> properties;
    ASSERT_EQ(properties.size(), 1);
    // Only the property asked for comes back, though row 3 has a shortcut as well.
    EXPECT_EQ(properties[0].properties, (QVariantMap{{"label", "Settings…"}}));
}

TEST_F(StatusNotifierItemTest, MenuClicksComeBackAsTriggeredRows)
{
    item->menu().setItems(rows());
    publish();
    std::vector<int> triggered;
    // Collects the ids in order, so that one comparison at the end shows both which events counted
    // and that none counted twice.
    QObject::connect(&item->menu(), &DBusMenuExporter::triggered, [&](int id) { triggered.push_back(id); });
    const struct {
        QString method;
        QVariantList arguments;
        QDBusMessage::MessageType answer;
    } calls[] = {
        {"Event", {3, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u}, QDBusMessage::ReplyMessage},
        {"Event", {4, "hovered", QVariant::fromValue(QDBusVariant(0)), 0u}, QDBusMessage::ReplyMessage}, // not a click
        {"Event", {2, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u}, QDBusMessage::ReplyMessage}, // a separator
        {"Event", {99, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u}, QDBusMessage::ErrorMessage}, // no such row
    };
    for (const auto &call : calls)
        EXPECT_EQ(watcher->callMenu(call.method, call.arguments).type(), call.answer);
    // A host may also send its events in a batch; a click in one must trigger its row just as a
    // single Event does.
    MenuEventList events{{4, "clicked", QDBusVariant(0), 0}};
    EXPECT_EQ(watcher->callMenu("EventGroup", {QVariant::fromValue(events)}).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(triggered.size(), 2);
    // 3 comes from the first single call and 4 from the batch; the hover on row 4, the separator
    // and row 99 add nothing.
    EXPECT_EQ(triggered, (std::vector<int>{3, 4}));
}

// A call far over the menu's limits is refused before its list is unpacked,
// whatever its size: answering it costs the main thread less than building
// the list once did in the caller (unpacking it cost seconds).
TEST_F(StatusNotifierItemTest, OversizedMenuCallsAreRefusedBeforeTheyAreUnpacked)
{
    item->menu().setItems(rows());
    publish();
    const QDBusConnection caller = bus.connect("caller");
    const auto mainThreadSeconds = [] {
        timespec now{};
        // Counts the processor time of this thread alone, so neither waiting nor work done in
        // other threads weighs on the comparison.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    const struct {
        const char *method;
        // A function rather than a ready list, so that the loop below can measure what building
        // the list costs.
        std::function<QVariantList()> arguments;
    } calls[] = {
        {"AboutToShowGroup",
         [] {
             // About 8.4 million ids of 4 bytes, 32 MB in all. They run from 0 to 4, the root and
             // the four rows, so the refusal cannot come from an unknown id.
             QList<int> ids;
             for (int i = 0; i < 8 * 1024 * 1024; ++i)
                 ids.append(i % 5);
             return QVariantList{QVariant::fromValue(ids)};
         }},
        {"GetGroupProperties",
         [] {
             QList<int> ids;
             for (int i = 0; i < 8 * 1024 * 1024; ++i)
                 ids.append(i % 5);
             return QVariantList{QVariant::fromValue(ids), QStringList()};
         }},
        {"EventGroup",
         [] {
             // 262,144 events, fewer than the ids above as each one carries a string and a
             // variant. They name a real row, and hovering would trigger nothing.
             MenuEventList events;
             for (int i = 0; i < 256 * 1024; ++i)
                 events.append(MenuEvent{3, QStringLiteral("hovered"), QDBusVariant(0), 0});
             return QVariantList{QVariant::fromValue(events)};
         }},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.method);
        const double buildStart = mainThreadSeconds();
        QDBusMessage message = QDBusMessage::createMethodCall(item->serviceName(), StatusNotifierItem::menuPath,
                                                              QStringLiteral("com.canonical.dbusmenu"), call.method);
        message.setArguments(call.arguments());
        // The time spent building here is the yardstick for the answer, which keeps the test
        // independent of the machine's speed.
        const double building = mainThreadSeconds() - buildStart;
        QDBusPendingCallWatcher pending(caller.asyncCall(message, 60000));
        // Lets go of the list before the clock for the answer starts, so that freeing it is not
        // counted there.
        message = QDBusMessage();
        // Waits without polling, so that the main thread does nothing but answer.
        QEventLoop loop;
        QObject::connect(&pending, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        const double answerStart = mainThreadSeconds();
        // With the answer already in there is nothing to wait for, so the loop is not entered.
        if (!pending.isFinished())
            loop.exec();
        const double answering = mainThreadSeconds() - answerStart;
        ASSERT_TRUE(pending.isFinished());
        // This error tells a refusal by size from a timeout or a call that failed to match, which
        // would also be quick to answer.
        EXPECT_EQ(pending.reply().errorName(), "org.freedesktop.DBus.Error.LimitsExceeded");
        EXPECT_LT(answering, building) << "answering took " << answering << " s of the main thread";
    }
}

TEST_F(StatusNotifierItemTest, MenuAnnouncesLabelChangesAsPropertiesAndRowChangesAsLayout)
{
    item->menu().setItems(rows());
    publish();
    auto renamed = rows();
    // Same ids in the same order, so the host can keep its layout and just replace one label.
    renamed[0].label = "5 min · Standup";
    item->menu().setItems(renamed);
    item->menu().setItems(renamed); // no change
    ASSERT_TRUE(spinUntil([&] { return watcher->menuSignalCounts.value("ItemsPropertiesUpdated") == 1; }));
    auto fewer = renamed;
    // Taking a row away changes the tree itself, which a host learns of through LayoutUpdated.
    fewer.pop_back();
    item->menu().setItems(fewer);
    ASSERT_TRUE(spinUntil([&] { return watcher->menuSignalCounts.value("LayoutUpdated") == 1; }));
    drainEvents();
    // Still 1: neither setting the same rows again nor removing one announced properties.
    EXPECT_EQ(watcher->menuSignalCounts.value("ItemsPropertiesUpdated"), 1);
}

} // namespace
