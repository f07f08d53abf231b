/*
 * Subscribes to logind's sleep signal on the system bus and passes on the wake half of it. start
 * stores the handler before connecting, and the destructor disconnects only if that connection was
 * made.
 */
#include "Platform/LogindSleepWakeSource.h"

#include "Support/Log.h"

#include <QDBusConnection>

namespace {
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sleepSignal = QStringLiteral("PrepareForSleep");
} // namespace

LogindSleepWakeSource::LogindSleepWakeSource() = default;

LogindSleepWakeSource::~LogindSleepWakeSource()
{
    if (m_connected)
        QDBusConnection::systemBus().disconnect(logindService, logindPath, logindManagerInterface, sleepSignal, this, SLOT(prepareForSleep(bool)));
}

void LogindSleepWakeSource::start(Handler handler)
{
    m_handler = std::move(handler);
    auto bus = QDBusConnection::systemBus();
    // Qt finds the slot by name and signature at run time, so renaming prepareForSleep or changing
    // its parameter breaks the connection without a compile error; the destructor's disconnect
    // must name the same strings.
    m_connected = bus.isConnected() && bus.connect(logindService, logindPath, logindManagerInterface, sleepSignal, this, SLOT(prepareForSleep(bool)));
    if (!m_connected)
        Log::shared().write(Log::Level::notice, Log::Category::app, QStringLiteral("wake.unavailable"),
                            QStringLiteral("No system bus or logind: waking from sleep is not reported"));
}

void LogindSleepWakeSource::prepareForSleep(bool sleeping)
{
    if (!sleeping && m_handler)
        m_handler();
}
