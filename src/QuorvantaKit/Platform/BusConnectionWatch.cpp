#include "Platform/BusConnectionWatch.h"

#include <QTimer>

#include <dbus/dbus.h>

namespace {
// Above the session bus's own limit of what it queues for one client (10^9 bytes).
constexpr long maxHeldBytes = 2L * 1024 * 1024 * 1024;
constexpr long maxHeldDescriptors = 1'000'000;
} // namespace

BusConnectionWatch::BusConnectionWatch(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    if (auto *connection = static_cast<DBusConnection *>(m_bus.internalPointer())) {
        dbus_connection_set_max_received_size(connection, maxHeldBytes);
        dbus_connection_set_max_received_unix_fds(connection, maxHeldDescriptors);
    }
    // The bus library hands its connection a local Disconnected signal when the connection ends.
    if (!m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                       QStringLiteral("Disconnected"), this, SLOT(disconnected())))
        m_lost = !m_bus.isConnected();
    if (m_lost)
        QTimer::singleShot(0, this, &BusConnectionWatch::lost);
}

void BusConnectionWatch::disconnected()
{
    if (m_lost)
        return;
    m_lost = true;
    emit lost();
}
