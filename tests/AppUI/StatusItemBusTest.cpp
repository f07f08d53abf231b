// The tray item on a session bus that any process of the session may call:
// hostile calls leave it answering and registered, and a connection the bus
// drops is made anew.
#include "AppUI/StatusItemFixture.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>

#include <algorithm>

using namespace AppTest;
using namespace StatusNotifierTypes;

namespace {

using StatusItemBus = StatusItemTest;

class Intruder {
public:
    Intruder(QDBusConnection bus, QString service) : m_bus(std::move(bus)), m_service(std::move(service)) {}

    // Calls and lets the test's event loop run (the item lives in this process) until the answer comes.
    QDBusMessage call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
                      int timeoutMs = 25000) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_bus.asyncCall(message, timeoutMs);
        spinUntil([&] { return pending.isFinished(); }, std::chrono::milliseconds(timeoutMs + 5000));
        return pending.reply();
    }
    QDBusMessage menu(const QString &method, const QVariantList &arguments) const
    {
        return call("/MenuBar", "com.canonical.dbusmenu", method, arguments);
    }

private:
    QDBusConnection m_bus;
    QString m_service;
};

QList<int> ids(int count, const QList<int> &cycle)
{
    QList<int> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(cycle[i % cycle.size()]);
    return list;
}

QVariant menuEvents(const QList<std::pair<int, QString>> &events)
{
    MenuEventList list;
    for (const auto &[id, name] : events)
        list.append(MenuEvent{id, name, QDBusVariant(0), 0});
    return QVariant::fromValue(list);
}

TEST_F(StatusItemBus, HostileCallsLeaveTheItemAnsweringAndRegistered)
{
    make();
    makeController();
    int settings = 0;
    QObject::connect(controller.get(), &StatusItemController::settingsRequested, [&] { ++settings; });
    const QString service = controller->statusNotifierItem()->serviceName();
    const Intruder intruder(bus.connect("intruder"), service);
    const auto errorName = [](const QDBusMessage &reply) {
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QStringLiteral("(answered)");
    };

    // Two million ids (a 7 MiB call): refused at once, nothing gathered.
    EXPECT_EQ(errorName(intruder.menu("GetGroupProperties", {QVariant::fromValue(ids(2'000'000, {1, 3, 6, 424242})),
                                                             QStringList()})),
              "org.freedesktop.DBus.Error.LimitsExceeded");
    EXPECT_EQ(errorName(intruder.menu("GetGroupProperties",
                                      {QVariant::fromValue(QList<int>{1}), QStringList(32'000, QStringLiteral("label"))})),
              "org.freedesktop.DBus.Error.LimitsExceeded");
    // Duplicates and unknown ids: each item that exists once, with the properties asked for only.
    const QDBusMessage group = intruder.menu(
        "GetGroupProperties", {QVariant::fromValue(QList<int>{3, 3, 1, 99999, -5, 3}), QStringList{"label", "label", "nope"}});
    ASSERT_EQ(group.type(), QDBusMessage::ReplyMessage) << group.errorMessage().toStdString();
    MenuItemPropertiesList answered;
    group.arguments().value(0).value<QDBusArgument>() >> answered;
    ASSERT_EQ(answered.size(), 2);
    EXPECT_EQ(answered[0].id, 3);
    EXPECT_EQ(answered[1].id, 1);
    EXPECT_EQ(answered[0].properties.keys(), QStringList{"label"});

    // Unknown ids and names get an error reply, never none (which made callers wait their whole timeout).
    const struct {
        const char *name;
        QString method;
        QVariantList arguments;
        QString error;
    } refused[] = {
        {"unknown id", "GetProperty", {424242, QString("label")}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"unknown property", "GetProperty", {1, QString("nope")}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"unset property", "GetProperty", {1, QString("enabled")}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"layout of an unknown item", "GetLayout", {77, -1, QStringList()}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"layout, wrong types", "GetLayout", {QString("x"), QString("y")}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"event of an unknown item", "Event", {424242, QString("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"event, wrong types", "Event", {QString("clicked")}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"too many events", "EventGroup", {menuEvents(QList<std::pair<int, QString>>(5000, {3, "clicked"}))},
         "org.freedesktop.DBus.Error.LimitsExceeded"},
        {"events of unknown items only", "EventGroup", {menuEvents({{90, "clicked"}, {91, "clicked"}})},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"about to show an unknown item", "AboutToShow", {31337}, "org.freedesktop.DBus.Error.InvalidArgs"},
        // 16 million ids: a 64 MiB call.
        {"about to show 64 MiB of ids", "AboutToShowGroup", {QVariant::fromValue(ids(16 * 1024 * 1024, {0, 1}))},
         "org.freedesktop.DBus.Error.LimitsExceeded"},
    };
    for (const auto &row : refused)
        EXPECT_EQ(errorName(intruder.menu(row.method, row.arguments)), row.error) << row.name;
    const QDBusMessage label = intruder.menu("GetProperty", {1, QString("label")});
    EXPECT_EQ(label.arguments().value(0).value<QDBusVariant>().variant().toString(), "Quorvanta");

    // A click repeated in one group counts once; unknown ids in it are named once.
    const QDBusMessage clicks = intruder.menu(
        "EventGroup", {menuEvents(QList<std::pair<int, QString>>(500, {int(StatusItemController::rowSettings), "clicked"})
                                  + QList<std::pair<int, QString>>{{999, "clicked"}, {999, "clicked"}})});
    ASSERT_EQ(clicks.type(), QDBusMessage::ReplyMessage) << clicks.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QList<int>>(clicks.arguments().value(0)), QList<int>{999});
    drainEvents();
    EXPECT_EQ(settings, 1);
    // A huge event payload and a huge activation token are only read.
    EXPECT_EQ(errorName(intruder.menu("Event", {int(StatusItemController::rowSeparator1), QString("clicked"),
                                                QVariant::fromValue(QDBusVariant(QByteArray(8 << 20, 'x'))), 0u})),
              "(answered)");
    EXPECT_EQ(errorName(intruder.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "ProvideXdgActivationToken",
                                      {QString(8 << 20, u'x')})),
              "(answered)");
    EXPECT_EQ(errorName(intruder.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                      {QString("a"), QString("b")})),
              "org.freedesktop.DBus.Error.UnknownMethod");
    EXPECT_FALSE(controller->isPopoverShown());

    // A flood of clicks toggles the popup a few times at most, not once each.
    int closings = 0;
    QObject::connect(&controller->popup(), &PopupHost::closed, [&] { ++closings; });
    pointer = QPoint(300, 5);
    QDBusConnection flooder = bus.connect("flooder");
    std::vector<QDBusPendingCall> flood;
    for (int i = 0; i < 2000; ++i) {
        flood.push_back(flooder.asyncCall(QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                                         "org.kde.StatusNotifierItem", "Activate")
                                          << 300 << 5));
    }
    ASSERT_TRUE(spinUntil([&] { return std::all_of(flood.begin(), flood.end(), [](auto &c) { return c.isFinished(); }); },
                          std::chrono::seconds(30)));
    drainEvents();
    // Once each would be 1000 closings. How many calls share a pass of the
    // event loop depends on the machine's load, so the bound leaves room.
    EXPECT_LT(closings, 500);
    controller->closePopover();

    // Afterwards the item still answers on the bus, its menu too, and is still registered.
    EXPECT_EQ(intruder.call("/StatusNotifierItem", "org.freedesktop.DBus.Peer", "Ping", {}).type(),
              QDBusMessage::ReplyMessage);
    const QDBusMessage layout = watcher->callMenu("GetLayout", {0, -1, QStringList()});
    MenuLayoutItem root;
    layout.arguments().value(1).value<QDBusArgument>() >> root;
    EXPECT_EQ(root.children.size(), 6);
    EXPECT_TRUE(controller->statusNotifierItem()->isRegistered());
    EXPECT_FALSE(controller->statusNotifierItem()->isConnectionLost());
    EXPECT_EQ(watcher->registrations.size(), 1);
    EXPECT_TRUE(bus.connect("check").interface()->isServiceRegistered(service).value());
}

TEST_F(StatusItemBus, AnItemWhoseConnectionIsDroppedComesBackOnANewOne)
{
    make();
    makeController();
    ASSERT_TRUE(controller->statusNotifierItem()->isRegistered());

    // The bus goes and comes back (the same happens to a connection the bus drops).
    bus.restart();
    ASSERT_TRUE(bus.isRunning());
    watcher = std::make_unique<FakeStatusNotifierWatcher>(bus.connect("panel-again"));
    ASSERT_TRUE(watcher->start());
    ASSERT_TRUE(spinUntil([&] { return watcher->registrations.size() == 1; }));
    ASSERT_NE(controller->statusNotifierItem(), nullptr);
    EXPECT_TRUE(spinUntil([&] { return controller->statusNotifierItem()->isRegistered(); }));
    EXPECT_EQ(controller->tray(), StatusItemController::Tray::statusNotifier);
    EXPECT_EQ(watcher->registrations.size(), 1);
    EXPECT_EQ(itemString("Title"), "Quorvanta");
    const QDBusMessage layout = watcher->callMenu("GetLayout", {0, -1, QStringList()});
    EXPECT_EQ(layout.type(), QDBusMessage::ReplyMessage);
}

} // namespace
