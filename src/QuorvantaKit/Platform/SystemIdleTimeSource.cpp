/*
 * Asks up to three idle clocks in turn and gives the first answer in seconds. The two desktop
 * services are called over the given bus through one helper that turns a failed call into no
 * value, which passes the question on; the X server comes last, through the function given to the
 * constructor. Which source answered is not remembered, so the next question starts from the first
 * again.
 */
#include "Platform/SystemIdleTimeSource.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <mutex>

// X11 headers last: their macros clash with Qt's.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// The limit holds for each call: when both services hang, about a second passes before X11 is
// asked.
constexpr int callTimeoutMs = 500;

std::optional<QVariant> callIdleService(const QDBusConnection &bus, const QString &service, const QString &path,
                             const QString &interface, const QString &method)
{
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(service, path, interface, method), QDBus::Block, callTimeoutMs);
    // An absent service or a timeout comes back as an error message, not as a reply, and counts as
    // no answer here.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst();
}

} // namespace

SystemIdleTimeSource::SystemIdleTimeSource(QDBusConnection bus, std::function<std::optional<qulonglong>()> x11Idle)
    : m_bus(std::move(bus)), m_x11Idle(std::move(x11Idle))
{
}

std::optional<double> SystemIdleTimeSource::idleSeconds()
{
    // Milliseconds become seconds with the fraction kept: 2500 gives 2.5.
    if (auto mutter = callIdleService(m_bus, QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                           QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                           QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime")))
        return double(mutter->toULongLong()) / 1000.0;
    if (auto saver = callIdleService(m_bus, QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                          QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime")))
        return double(saver->toUInt());
    // An empty function is allowed and simply leaves out the X11 step.
    if (m_x11Idle) {
        if (auto ms = m_x11Idle())
            return double(*ms) / 1000.0;
    }
    return std::nullopt;
}

std::optional<qulonglong> SystemIdleTimeSource::x11IdleMilliseconds()
{
    // One connection for the process, opened at the first question.
    static std::once_flag once;
    static Display *display = nullptr;
    static bool hasExtension = false;
    static std::mutex lock;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsSet("DISPLAY"))
            return;
        display = XOpenDisplay(nullptr);
        int event = 0;
        int error = 0;
        // The extension is queried only on an open display. This runs once, so a failure here
        // lasts for the life of the process.
        hasExtension = display && XScreenSaverQueryExtension(display, &event, &error);
    });
    if (!display || !hasExtension)
        return std::nullopt;
    // The display connection is shared, so threads take turns with it.
    std::lock_guard guard(lock);
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    std::optional<qulonglong> idle;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = info->idle;
    XFree(info);
    return idle;
}

std::shared_ptr<IdleTimeSource> makeSystemIdleTimeSource()
{
    return std::make_shared<SystemIdleTimeSource>(QDBusConnection::sessionBus(), &SystemIdleTimeSource::x11IdleMilliseconds);
}
