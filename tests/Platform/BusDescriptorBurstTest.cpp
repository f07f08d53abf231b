// Another process of the session sends the app's bus connections calls that
// carry file descriptors, many at once, while the app's main thread is busy.
// The app must keep its name and its tray item and go on answering.
#include "Platform/SingleInstance.h"
#include "Platform/StatusNotifierItem.h"

#include "testkit/AwaitTask.h"
#include "testkit/FakeStatusNotifierWatcher.h"
#include "testkit/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QProcess>

#include <dbus/dbus.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace QuorvantaTest;

namespace {

const QString appName = QStringLiteral("com.tarvel.quorvanta");
constexpr int burstCalls = 100;
constexpr int descriptorsPerCall = 16;

// The process may hold at most `most` descriptors while it lives.
class SoftDescriptorLimit {
public:
    explicit SoftDescriptorLimit(rlim_t most)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(most, m_saved.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~SoftDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

bool answersPing(const QDBusConnection &from, const QString &service, const QString &path)
{
    QDBusPendingCall pending = from.asyncCall(
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
        20000);
    spinUntil([&] { return pending.isFinished(); }, std::chrono::seconds(25));
    return pending.isFinished() && pending.reply().type() == QDBusMessage::ReplyMessage;
}

// The sending process: this program started again with the burst's address
// and targets ("service path" lines) in its environment. It sends every call
// at once, each carrying 16 descriptors, and waits for no answer.
TEST(BusDescriptorBurstSender, SendsTheBurst)
{
    const QByteArray address = qgetenv("QV_TEST_BURST_ADDRESS");
    if (address.isEmpty())
        GTEST_SKIP() << "run by BusDescriptorBurst as a process of its own";
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *connection = dbus_connection_open_private(address.constData(), &error);
    ASSERT_NE(connection, nullptr) << error.message;
    ASSERT_TRUE(dbus_bus_register(connection, &error)) << error.message;
    const int descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    for (const QByteArray &target : qgetenv("QV_TEST_BURST_TARGETS").split('\n')) {
        const QList<QByteArray> parts = target.split(' ');
        if (parts.size() != 2)
            continue;
        for (int call = 0; call < burstCalls; ++call) {
            DBusMessage *message = dbus_message_new_method_call(parts[0].constData(), parts[1].constData(),
                                                                "org.kde.StatusNotifierItem", "Activate");
            DBusMessageIter arguments;
            dbus_message_iter_init_append(message, &arguments);
            for (int i = 0; i < descriptorsPerCall; ++i)
                dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UNIX_FD, &descriptor);
            dbus_message_set_no_reply(message, true);
            ASSERT_TRUE(dbus_connection_send(connection, message, nullptr));
            dbus_message_unref(message);
        }
    }
    dbus_connection_flush(connection);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

TEST(BusDescriptorBurst, TheAppKeepsItsNameAndItsTrayItemAndAnswers)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not available";
    // As on a desktop whose processes may hold 1024 descriptors.
    const SoftDescriptorLimit limit(1024);

    FakeStatusNotifierWatcher watcher(bus.connect("panel"));
    ASSERT_TRUE(watcher.start());
    SingleInstance instance(bus.connect("app"), appName);
    bool instanceLost = false;
    QObject::connect(&instance, &SingleInstance::connectionLost, [&] { instanceLost = true; });
    ASSERT_EQ(instance.claim(), SingleInstance::Outcome::primary);
    StatusNotifierItem item(bus.connect("tray"), QStringLiteral("quorvanta"));
    ASSERT_TRUE(item.publish());
    ASSERT_TRUE(spinUntil([&] { return item.isRegistered(); }));
    const int before = openDescriptors();

    // The main thread is busy (here: waiting for the sender) while the calls arrive.
    QProcess sender;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_TEST_BURST_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QV_TEST_BURST_TARGETS"), appName + u' ' + SingleInstance::objectPath + u'\n'
                                                                   + item.serviceName() + u' '
                                                                   + StatusNotifierItem::itemPath);
    sender.setProcessEnvironment(environment);
    sender.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BusDescriptorBurstSender.*")});
    ASSERT_TRUE(sender.waitForFinished(60000));
    ASSERT_EQ(sender.exitCode(), 0) << sender.readAll().toStdString();

    const QDBusConnection check = bus.connect("check");
    EXPECT_TRUE(answersPing(check, appName, SingleInstance::objectPath));
    EXPECT_TRUE(answersPing(check, item.serviceName(), StatusNotifierItem::itemPath));
    EXPECT_FALSE(instanceLost);
    EXPECT_FALSE(item.isConnectionLost());
    EXPECT_TRUE(item.isRegistered());
    // Every descriptor that came is closed again.
    EXPECT_TRUE(spinUntil([&] { return openDescriptors() <= before + 8; }, std::chrono::seconds(20)))
        << openDescriptors() << " open, " << before << " before";
}

} // namespace
