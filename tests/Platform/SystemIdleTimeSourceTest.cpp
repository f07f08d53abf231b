#include "Platform/SystemIdleTimeSource.h"

#include "testkit/PrivateBus.h"

#include <QDBusAbstractAdaptor>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace QuorvantaTest;

namespace {

// A desktop service that answers one idle-time method, served on a thread of
// its own so that the source's blocking call can be answered.
class IdleService : public QObject {
    Q_OBJECT
public:
    std::atomic<qulonglong> value{0};
};

class MutterAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    explicit MutterAdaptor(IdleService *service) : QDBusAbstractAdaptor(service), m_service(service) {}
public slots:
    qulonglong GetIdletime() { return m_service->value; }

private:
    IdleService *m_service;
};

class ScreenSaverAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit ScreenSaverAdaptor(IdleService *service) : QDBusAbstractAdaptor(service), m_service(service) {}
public slots:
    uint GetSessionIdleTime() { return uint(m_service->value); }

private:
    IdleService *m_service;
};

class ServedOnThread {
public:
    ServedOnThread(QDBusConnection bus, const QString &service, const QString &path, bool mutter) : m_bus(bus)
    {
        m_thread.start();
        object = new IdleService;
        if (mutter)
            new MutterAdaptor(object);
        else
            new ScreenSaverAdaptor(object);
        object->moveToThread(&m_thread);
        m_bus.registerObject(path, object, QDBusConnection::ExportAdaptors);
        m_bus.registerService(service);
    }
    ~ServedOnThread()
    {
        m_thread.quit();
        m_thread.wait();
        delete object;
    }
    IdleService *object;

private:
    QDBusConnection m_bus;
    QThread m_thread;
};

TEST(SystemIdleTimeSource, AsksTheDesktopsInOrder)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not available";
    std::optional<qulonglong> x11;
    SystemIdleTimeSource source(bus.connect("app"), [&] { return x11; });

    // Nothing answers.
    EXPECT_EQ(source.idleSeconds(), std::nullopt);
    // The X server's screen saver, in milliseconds.
    x11 = 2500;
    EXPECT_EQ(source.idleSeconds(), 2.5);
    // The screen saver service, in seconds, before the X server.
    ServedOnThread saver(bus.connect("saver"), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", false);
    saver.object->value = 42;
    EXPECT_EQ(source.idleSeconds(), 42.0);
    // GNOME's idle monitor, in milliseconds, before both.
    ServedOnThread mutter(bus.connect("mutter"), "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", true);
    mutter.object->value = 119900;
    EXPECT_EQ(source.idleSeconds(), 119.9);
}

// Under a real X server (the desktop tests run this with DISPLAY set): input resets the idle time.
TEST(SystemIdleTimeSourceX11, InputResetsTheIdleTime)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs an X server and xdotool";
    ASSERT_TRUE(SystemIdleTimeSource::x11IdleMilliseconds().has_value());
    // Wait for a second without input to pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto before = SystemIdleTimeSource::x11IdleMilliseconds();
    while (before && *before < 1000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        before = SystemIdleTimeSource::x11IdleMilliseconds();
    }
    ASSERT_GE(before.value_or(0), 1000u);
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", "10", "10"}), 0);
    const auto after = SystemIdleTimeSource::x11IdleMilliseconds();
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(*after, *before);
}

} // namespace

#include "SystemIdleTimeSourceTest.moc"
