/*
 * Talks to the notification server over D-Bus and turns its replies and signals into callbacks and
 * Qt signals. The first capabilities() call sends GetCapabilities, then askServerName() sends
 * GetServerInformation, and answer() releases the waiting callers once both are done. The cached
 * capabilities and name are dropped when the bus name changes owner. notify() and close() do not
 * depend on that exchange.
 */
#include "Platform/NotificationServer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

const QString NotificationServer::serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationServer::objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotificationServer::interfaceName = QStringLiteral("org.freedesktop.Notifications");

NotificationServer::NotificationServer(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    // The slots are named by string, so a renamed or retyped slot fails only at run time. Their
    // parameters must match the D-Bus signatures, "us" here and "uu" below.
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(quint32, QString)));
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(quint32, quint32)));
    // This mode covers a server appearing, leaving and being replaced, so a restart that gives up
    // the name and takes it again is reported twice.
    auto *watcher = new QDBusServiceWatcher(serviceName, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &NotificationServer::onOwnerChanged);
}

NotificationServer::~NotificationServer() = default;

void NotificationServer::capabilities(std::function<void(std::optional<QStringList>)> done)
{
    // With a cached answer, done runs before this method returns; otherwise it runs later from the
    // event loop.
    if (m_capabilities) {
        done(m_capabilities);
        return;
    }
    m_waiting.push_back(std::move(done));
    // One query serves the whole queue, so a second caller only joins it.
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("GetCapabilities"));
    // The watcher is a child of this object, so destroying the server also drops the pending
    // callback. A server silent for 5000 ms ends as an error reply.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            answer(std::nullopt);
            return;
        }
        askServerName(reply.value());
    });
}

void NotificationServer::askServerName(std::optional<QStringList> capabilities)
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("GetServerInformation"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, capabilities](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QString, QString, QString, QString> reply = *w;
        // A failed name query only leaves the name empty; the capabilities already received are
        // still delivered.
        m_serverName = reply.isError() ? QString() : reply.argumentAt<0>();
        answer(capabilities);
    });
}

void NotificationServer::answer(const std::optional<QStringList> &capabilities)
{
    m_asking = false;
    // Only an answer is kept: without a server, the next post asks again.
    m_capabilities = capabilities;
    // The queue is emptied before the callbacks run. After a failure, a callback may call
    // capabilities() again, which appends to m_waiting and would upset a loop over that same
    // vector.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto &callback : waiting)
        callback(capabilities);
}

bool NotificationServer::drawsDefaultActionAsButton(const QString &serverName)
{
    // Measured: these draw the "default" action as one more button beside the
    // others, where the rest take it for a click on the notification.
    return serverName == QLatin1String("Xfce Notify Daemon") || serverName == QLatin1String("lxqt-notificationd");
}

void NotificationServer::notify(const Notification &n, std::function<void(Posted)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // The D-Bus signature follows from these C++ types and their order: susssasa{sv}i. Changing a
    // field's type or place makes a call the server does not recognise.
    call << n.appName << n.replacesID << n.appIcon << n.summary << n.body << n.actions << n.hints << n.expireTimeout;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<quint32> reply = *w;
        if (!done)
            return;
        // Some errors carry no message, so the error's name stands in for it.
        if (reply.isError())
            done({std::nullopt, reply.error().message().isEmpty() ? reply.error().name() : reply.error().message()});
        else
            done({reply.value(), {}});
    });
}

void NotificationServer::close(quint32 id)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("CloseNotification"));
    call << id;
    // The reply is not watched; a closed notification shows up through the NotificationClosed
    // signal.
    m_bus.asyncCall(call, 5000);
}

void NotificationServer::onActionInvoked(quint32 id, const QString &actionKey) { emit actionInvoked(id, actionKey); }

void NotificationServer::onNotificationClosed(quint32 id, quint32 reason) { emit notificationClosed(id, reason); }

void NotificationServer::onOwnerChanged()
{
    m_capabilities.reset();
    m_serverName.clear();
    emit serverChanged();
}
