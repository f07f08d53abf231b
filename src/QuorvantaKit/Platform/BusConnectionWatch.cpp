#include "Platform/BusConnectionWatch.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnectionInterface>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <dbus/dbus.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>

namespace {
// Above the session bus's own limit of what it queues for one client (10^9 bytes).
constexpr long maxHeldBytes = 2L * 1024 * 1024 * 1024;
} // namespace

// What the watch shares with the connection's own thread.
struct BusConnectionWatch::Reader {
    DBusConnection *connection = nullptr;
    int socket = -1;
    // An object that lives on the connection's thread (its bus interface).
    QPointer<QObject> context;
    // QtDBus's notifier that reads the connection's socket, on that thread.
    QPointer<QSocketNotifier> notifier;
    std::atomic<bool> queued{false};

    ~Reader()
    {
        if (connection)
            dbus_connection_unref(connection);
    }

    // On the connection's thread: finds the notifier that reads its socket.
    void findNotifier()
    {
        if (!context || !context->parent() || !dbus_connection_get_socket(connection, &socket))
            return;
        for (QObject *child : context->parent()->children()) {
            auto *candidate = qobject_cast<QSocketNotifier *>(child);
            if (candidate && candidate->type() == QSocketNotifier::Read && candidate->socket() == socket)
                notifier = candidate;
        }
    }

    // On the main thread: whether the socket holds data, or the library
    // messages, that nobody may be reading.
    bool waiting() const
    {
        int pending = 0;
        return (socket >= 0 && ::ioctl(socket, FIONREAD, &pending) == 0 && pending > 0)
            || dbus_connection_get_dispatch_status(connection) == DBUS_DISPATCH_DATA_REMAINS;
    }

    // On the connection's thread: reads again if the library wants to, and
    // hands on the messages it has read meanwhile.
    static void restart(const std::shared_ptr<Reader> &reader)
    {
        reader->queued = false;
        if (!dbus_connection_get_is_connected(reader->connection))
            return;
        // The notifier takes the library's last word on reading as its state
        // even when it was told from another thread and did not act on it:
        // told again here, on its own thread, it reads as the library wants.
        if (reader->notifier && reader->notifier->isEnabled()) {
            reader->notifier->setEnabled(false);
            reader->notifier->setEnabled(true);
        }
        while (dbus_connection_dispatch(reader->connection) == DBUS_DISPATCH_DATA_REMAINS) {
        }
    }
};

void BusConnectionWatch::raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    // An unlimited hard limit: the kernel's own ceiling (its default) instead.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

long BusConnectionWatch::descriptorCap()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 4096;
    // An eighth each: the app's few connections together hold at most half
    // of what it may open, and the rest stays for its files and sockets.
    return std::clamp<long>(long(limit.rlim_cur / 8), 16, 4096);
}

BusConnectionWatch::BusConnectionWatch(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    if (auto *connection = static_cast<DBusConnection *>(m_bus.internalPointer())) {
        dbus_connection_set_max_received_size(connection, maxHeldBytes);
        if (QObject *context = m_bus.interface()) {
            m_reader = std::make_shared<Reader>();
            m_reader->connection = dbus_connection_ref(connection);
            m_reader->context = context;
            dbus_connection_set_max_received_unix_fds(connection, descriptorCap());
            if (context->thread() == QThread::currentThread())
                m_reader->findNotifier();
            else
                QMetaObject::invokeMethod(context, [reader = m_reader] { reader->findNotifier(); },
                                          Qt::BlockingQueuedConnection);
            if (auto *dispatcher = QAbstractEventDispatcher::instance(thread()))
                connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &BusConnectionWatch::readAgainIfStopped);
        }
    }
    // The bus library hands its connection a local Disconnected signal when the connection ends.
    if (!m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                       QStringLiteral("Disconnected"), this, SLOT(disconnected())))
        m_lost = !m_bus.isConnected();
    if (m_lost)
        QTimer::singleShot(0, this, &BusConnectionWatch::lost);
}

BusConnectionWatch::~BusConnectionWatch() = default;

void BusConnectionWatch::readAgainIfStopped()
{
    // Each time the main thread has nothing left to do: the messages it
    // freed may have let the bus library read again, which QtDBus missed,
    // and then data waits on the socket.
    if (m_lost || !m_reader || !m_reader->notifier || !m_reader->context || !m_reader->waiting())
        return;
    if (m_reader->queued.exchange(true))
        return;
    QMetaObject::invokeMethod(m_reader->context, [reader = m_reader] { Reader::restart(reader); }, Qt::QueuedConnection);
}

void BusConnectionWatch::disconnected()
{
    if (m_lost)
        return;
    m_lost = true;
    emit lost();
}
