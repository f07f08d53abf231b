// The desktop services over D-Bus, with the input playing the other side.
//
// A fake bus runs in a child process: the session and system bus addresses
// point at it, it answers the bus daemon's own calls, and every other call
// (the notification server, the do-not-disturb readers, the screen lock, the
// idle time, the settings portal) gets typed values built from the input,
// marshalled and read back by QtDBus as a real answer is. A tray host, at the
// other end of a peer connection, calls the menu exporter's dbusmenu methods
// with arguments built from the input.
//
// Input: the number of calls of the host (0-6), a byte choosing the readers,
// the calls, then the answers, all read from the front as they are needed.
//
// Properties: every call of the host gets an answer (a reply or an error) and
// a group answer holds no more entries than the menu has items; only an
// enabled, visible row is ever triggered; an idle time is a finite number of
// seconds, never negative.
#include "FuzzSupport.h"

#include "Platform/DBusMenuExporter.h"
#include "Platform/DesktopDoNotDisturbProbe.h"
#include "Platform/LogindSleepWakeSource.h"
#include "Platform/NotificationServer.h"
#include "Platform/PortalColorSchemeSource.h"
#include "Platform/PortalReducedMotionSource.h"
#include "Platform/SessionScreenLockProbe.h"
#include "Platform/StatusNotifierTypes.h"
#include "Platform/SystemIdleTimeSource.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace StatusNotifierTypes;

// The input, in memory shared with the fake bus's process, read from the
// front by both: the fuzzed side while it makes a call, the fake while the
// fuzzed side waits for the answer.
class Input {
public:
    static constexpr qsizetype capacity = 1 << 20;

    Input()
    {
        void *memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            std::abort();
        m_shared = new (memory) Shared;
    }
    void reset(const QByteArray &bytes)
    {
        const qsizetype length = std::min(bytes.size(), capacity);
        std::memcpy(m_shared->bytes, bytes.constData(), size_t(length));
        m_shared->length.store(length);
        m_shared->at.store(0);
    }
    quint8 byte()
    {
        const qsizetype at = m_shared->at.fetch_add(1);
        return at < m_shared->length.load() ? quint8(m_shared->bytes[at]) : 0;
    }
    quint64 number(int bytes)
    {
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | byte();
        return value;
    }
    QString text()
    {
        const int length = byte() % 24;
        QByteArray piece;
        for (int i = 0; i < length; ++i) {
            const qsizetype at = m_shared->at.fetch_add(1);
            if (at >= m_shared->length.load())
                break;
            piece.append(m_shared->bytes[at]);
        }
        return QString::fromUtf8(piece);
    }

    // The fake bus's address, written by its process once it listens.
    void setAddress(const QByteArray &address)
    {
        std::memcpy(m_shared->address, address.constData(), size_t(std::min<qsizetype>(address.size(), 511)));
        m_shared->ready.store(true);
    }
    std::optional<QByteArray> address() const
    {
        if (!m_shared->ready.load())
            return std::nullopt;
        return QByteArray(m_shared->address);
    }

private:
    struct Shared {
        std::atomic<qsizetype> length{0};
        std::atomic<qsizetype> at{0};
        std::atomic<bool> ready{false};
        char address[512] = {};
        char bytes[capacity];
    };
    Shared *m_shared = nullptr;
};

Input &input()
{
    static Input *shared = new Input;
    return *shared;
}

// A word of letters and digits (valid in an object path).
QString word()
{
    QString out = input().text();
    for (QChar &c : out)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80))
            c = QLatin1Char('_');
    return out.isEmpty() ? QStringLiteral("x") : out;
}

// One value of any D-Bus type the input picks.
QVariant value(int depth)
{
    Input &in = input();
    const int kind = in.byte() % (depth < 3 ? 16 : 11);
    switch (kind) {
    case 0: return bool(in.byte() & 1);
    case 1: return QVariant::fromValue(uchar(in.byte()));
    case 2: return QVariant::fromValue(short(in.number(2)));
    case 3: return QVariant::fromValue(ushort(in.number(2)));
    case 4: return QVariant::fromValue(int(in.number(4)));
    case 5: return QVariant::fromValue(uint(in.number(4)));
    case 6: return QVariant::fromValue(qlonglong(in.number(8)));
    case 7: return QVariant::fromValue(qulonglong(in.number(8)));
    case 8: {
        const quint64 bits = in.number(8);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 9: return in.text();
    case 10: return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/") + word()));
    case 11: return QVariant::fromValue(QDBusVariant(value(depth + 1)));
    case 12: {
        QStringList list;
        for (int i = in.byte() % 6; i > 0; --i)
            list.append(in.text());
        return list;
    }
    case 13: {
        QVariantMap map;
        for (int i = in.byte() % 5; i > 0; --i)
            map.insert(in.text(), value(depth + 1));
        return map;
    }
    case 14: {
        QList<int> list;
        for (int i = in.byte() % 6; i > 0; --i)
            list.append(int(in.number(4)));
        return QVariant::fromValue(list);
    }
    default: {
        // Never an empty one: libdbus aborts when a variant holding one is written.
        static const char *const signatures[] = {"s", "a{sv}", "(ia{sv}av)", "v", "aai"};
        return QVariant::fromValue(QDBusSignature(QString::fromLatin1(signatures[in.byte() % 5])));
    }
    }
}

// The fake bus: the daemon's own methods, and the input's answer to anything else.
class FakeBus final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return true;
        if (message.interface() == QLatin1String("org.freedesktop.DBus")) {
            answerAsDaemon(message, connection);
            return true;
        }
        Input &in = input();
        const quint8 shape = in.byte();
        if (shape % 8 == 7) {
            connection.send(message.createErrorReply(QStringLiteral("org.example.Failed"), in.text()));
            return true;
        }
        QList<QVariant> arguments;
        for (int i = shape % 3; i > 0; --i)
            arguments.append(value(0));
        if (!connection.send(message.createReply(arguments)))
            connection.send(message.createErrorReply(QStringLiteral("org.example.Unsendable"), QString()));
        return true;
    }

private:
    static void answerAsDaemon(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("Hello"))
            reply = message.createReply(QStringLiteral(":1.7"));
        else if (member == QLatin1String("NameHasOwner"))
            reply = message.createReply(true);
        else if (member == QLatin1String("GetNameOwner"))
            reply = message.createReply(QStringLiteral(":1.9"));
        else if (member == QLatin1String("RequestName") || member == QLatin1String("ReleaseName"))
            reply = message.createReply(1u);
        else if (member == QLatin1String("AddMatch") || member == QLatin1String("RemoveMatch"))
            reply = message.createReply();
        else
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
        connection.send(reply);
    }
};

// The fake bus, in a process of its own: QtDBus runs every connection of a
// process on one thread, and a bus connection blocks that thread until the
// bus has answered its greeting.
[[noreturn]] void runFakeBus()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    static int argc = 1;
    static char name[] = "fake-bus";
    static char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QDBusServer server(QStringLiteral("unix:tmpdir=/tmp"));
    server.setAnonymousAuthenticationAllowed(true);
    FakeBus bus;
    QObject::connect(&server, &QDBusServer::newConnection, &server, [&bus](const QDBusConnection &connection) {
        QDBusConnection(connection).registerVirtualObject(QStringLiteral("/"), &bus, QDBusConnection::SubPath);
    });
    input().setAddress(server.address().toUtf8());
    app.exec();
    ::_exit(0);
}

// The menu's host: a peer connection in this process whose other end, on a
// thread of its own, calls the menu.
struct MenuHost {
    QThread thread;
    QObject *context = new QObject; // lives on the thread
    QDBusServer *server = nullptr;
    QList<QDBusConnection> connections;
    QMutex mutex;

    MenuHost()
    {
        thread.start();
        context->moveToThread(&thread);
        QMetaObject::invokeMethod(
            context,
            [this] {
                server = new QDBusServer(QStringLiteral("unix:tmpdir=/tmp"));
                server->setAnonymousAuthenticationAllowed(true);
                QObject::connect(server, &QDBusServer::newConnection, server, [this](const QDBusConnection &connection) {
                    QMutexLocker lock(&mutex);
                    connections.append(connection);
                });
            },
            Qt::BlockingQueuedConnection);
    }

    std::optional<QDBusConnection> connection()
    {
        QMutexLocker lock(&mutex);
        return connections.isEmpty() ? std::nullopt : std::optional<QDBusConnection>(connections.first());
    }
};

// The menu as the tray shows it.
std::vector<DBusMenuExporter::Item> menuItems()
{
    return {{1, QStringLiteral("Open Quorvanta"), true, true, false, {}},
            {2, QString(), true, true, true, {}},
            {3, QStringLiteral("Settings…"), true, true, false, {{QStringLiteral("Control"), QStringLiteral("comma")}}},
            {4, QStringLiteral("Check for Updates"), false, true, false, {}},
            {5, QStringLiteral("Hidden"), true, false, false, {}},
            {6, QStringLiteral("Quit Quorvanta"), true, true, false, {{QStringLiteral("Control"), QStringLiteral("q")}}}};
}

QList<int> ids()
{
    Input &in = input();
    QList<int> out;
    const int count = in.byte() % 4 == 3 ? int(in.number(2)) : in.byte() % 8;
    const int seed = int(in.number(1)) - 8;
    for (int i = 0; i < count; ++i)
        out.append(i < 16 ? int(qint8(in.byte())) : seed + i % 9);
    return out;
}

QStringList names()
{
    Input &in = input();
    static const QStringList known{QStringLiteral("label"),   QStringLiteral("enabled"), QStringLiteral("visible"),
                                   QStringLiteral("type"),    QStringLiteral("shortcut"), QStringLiteral("children-display"),
                                   QStringLiteral("icon-name")};
    QStringList out;
    for (int i = in.byte() % 4; i > 0; --i)
        out.append(in.byte() % 2 ? known.at(in.byte() % known.size()) : in.text());
    return out;
}

// One call of the host to the menu, with arguments of the method's types (or,
// now and then, of any types).
QDBusMessage hostCall(const QString &service, const QString &path)
{
    Input &in = input();
    static const char *const methods[] = {"GetLayout", "GetGroupProperties", "GetProperty", "Event",
                                          "EventGroup", "AboutToShow", "AboutToShowGroup"};
    const quint8 pick = in.byte();
    const bool properties = pick % 16 == 15;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, properties ? QStringLiteral("org.freedesktop.DBus.Properties") : QStringLiteral("com.canonical.dbusmenu"),
        properties ? (pick & 0x10 ? QStringLiteral("GetAll") : QStringLiteral("Get")) : QString::fromLatin1(methods[pick % 7]));
    if (properties) {
        call << QStringLiteral("com.canonical.dbusmenu");
        if (!(pick & 0x10))
            call << (in.byte() % 2 ? QStringLiteral("Version") : in.text());
        return call;
    }
    if (pick & 0x80) { // any arguments
        for (int i = in.byte() % 4; i > 0; --i)
            call << value(0);
        return call;
    }
    const auto id = [&in] { return int(qint8(in.byte())); };
    switch (pick % 7) {
    case 0: call << id() << int(qint8(in.byte())) << names(); break;
    case 1: call << QVariant::fromValue(ids()) << names(); break;
    case 2: call << id() << (in.byte() % 2 ? names().value(0, QStringLiteral("label")) : in.text()); break;
    case 3:
        call << id() << (in.byte() % 2 ? QStringLiteral("clicked") : in.text()) << QVariant::fromValue(QDBusVariant(value(1)))
             << uint(in.number(4));
        break;
    case 4: {
        MenuEventList events;
        for (int i = in.byte() % 5; i > 0; --i)
            events.append(MenuEvent{id(), in.byte() % 2 ? QStringLiteral("clicked") : in.text(), QDBusVariant(value(1)),
                                    uint(in.number(4))});
        call << QVariant::fromValue(events);
        break;
    }
    case 5: call << id(); break;
    default: call << QVariant::fromValue(ids()); break;
    }
    return call;
}

int groupEntries(const QDBusMessage &reply)
{
    if (reply.arguments().isEmpty())
        return 0;
    const QVariant first = reply.arguments().constFirst();
    if (!first.canConvert<QDBusArgument>())
        return 0;
    MenuItemPropertiesList list;
    first.value<QDBusArgument>() >> list;
    return int(list.size());
}

} // namespace

namespace {

MenuHost *host = nullptr;
DBusMenuExporter *menu = nullptr;
QDBusConnection *hostSide = nullptr;
QSet<int> *clicked = nullptr;

// The fake bus, the menu and its host, made once before the first input, so
// that their start (a second process, on a loaded machine) is not timed as
// an input's work.
void setUp()
{
    // The fake bus's process starts before this one makes any Qt object.
    input();
    const pid_t child = ::fork();
    if (child < 0)
        std::abort();
    if (child == 0)
        runFakeBus();
    // However long a loaded machine takes to start it: until it listens,
    // or has ended without.
    while (!input().address()) {
        if (::waitpid(child, nullptr, WNOHANG) == child)
            break;
        ::usleep(1000);
    }
    FUZZ_CHECK(input().address().has_value());
    // Every bus of this process is the fake one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", *input().address());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", *input().address());
    Fuzz::setUpGui();
    // QtDBus warns about every value it cannot send; the answers say enough.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    registerTypes();
    FUZZ_CHECK(QDBusConnection::sessionBus().isConnected());

    host = new MenuHost;
    static QDBusConnection menuBus = QDBusConnection::connectToPeer(host->server->address(), QStringLiteral("menu"));
    while (!host->connection())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    hostSide = new QDBusConnection(*host->connection());
    menu = new DBusMenuExporter(menuBus, QStringLiteral("/MenuBar"));
    FUZZ_CHECK(menu->publish());
    menu->setItems(menuItems());
    clicked = new QSet<int>;
    QObject::connect(menu, &DBusMenuExporter::triggered, [](int id) { clicked->insert(id); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    input().reset(Fuzz::bytes(data, size));
    clicked->clear();
    const QDBusConnection session = QDBusConnection::sessionBus();
    const QDBusConnection system = QDBusConnection::systemBus();

    // The host calls the menu.
    const int calls = input().byte() % 7;
    const quint8 readers = input().byte();
    for (int call = 0; call < calls; ++call) {
        const QDBusMessage message = hostCall(QStringLiteral(":1.3"), QStringLiteral("/MenuBar"));
        const QDBusMessage reply = hostSide->call(message, QDBus::BlockWithGui, 5000);
        const bool answered = (reply.type() == QDBusMessage::ReplyMessage || reply.type() == QDBusMessage::ErrorMessage)
            && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply");
        if (!answered)
            std::fprintf(stderr, "no answer to %s.%s\n", qPrintable(message.interface()), qPrintable(message.member()));
        FUZZ_CHECK(answered);
        if (message.member() == QLatin1String("GetGroupProperties") && reply.type() == QDBusMessage::ReplyMessage)
            FUZZ_CHECK(groupEntries(reply) <= int(menuItems().size()) + 1);
    }
    for (const int id : *clicked)
        FUZZ_CHECK(id == 1 || id == 3 || id == 6);

    // The readers of the desktop's state, each answered by the input.
    if (readers & 1) {
        DesktopDoNotDisturbProbe quiet(session, QStringLiteral("XFCE"));
        (void)quiet.isOn();
    }
    if (readers & 2) {
        SessionScreenLockProbe lock(system, session);
        (void)lock.isLocked();
    }
    if (readers & 4) {
        SystemIdleTimeSource idle(session, {});
        if (const auto seconds = idle.idleSeconds())
            FUZZ_CHECK(std::isfinite(*seconds) && *seconds >= 0);
    }
    if (readers & 8) {
        PortalColorSchemeSource scheme;
        (void)scheme.current();
        PortalReducedMotionSource motion;
        (void)motion.reduceMotion();
    }
    if (readers & 16) {
        LogindSleepWakeSource sleep;
        sleep.start([] {});
    }
    if (readers & 32) {
        NotificationServer server(session);
        int answers = 0;
        server.capabilities([&answers](std::optional<QStringList>) { ++answers; });
        NotificationServer::Notification notification;
        notification.summary = input().text();
        notification.body = input().text();
        server.notify(notification, [&answers](NotificationServer::Posted) { ++answers; });
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (answers == 2)
                loop.quit();
        });
        tick.start(1);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(6000);
        loop.exec();
        FUZZ_CHECK(answers == 2);
    }
    return 0;
}
