#include "testkit/FakeNotificationServer.h"

#include <QDBusArgument>

#include <algorithm>

namespace QuorvantaTest {

namespace {
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QVariantMap hintsOf(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>()) {
        QVariantMap map;
        value.value<QDBusArgument>() >> map;
        return map;
    }
    return value.toMap();
}
} // namespace

FakeNotificationServer::FakeNotificationServer(QString busAddress, QStringList capabilities, QString name)
    : m_service(QStringLiteral("org.freedesktop.Notifications"), std::move(busAddress)),
      m_capabilities(std::move(capabilities)), m_name(std::move(name))
{
    m_service.setMethodHandler(notificationsPath, interface, QStringLiteral("GetCapabilities"), [this](const QVariantList &) {
        return QVariantList{m_capabilities};
    });
    m_service.setMethodHandler(notificationsPath, interface, QStringLiteral("GetServerInformation"), [this](const QVariantList &) {
        return QVariantList{m_name, QStringLiteral("quorvanta-tests"), QStringLiteral("1"),
                            QStringLiteral("1.2")};
    });
    m_service.setMethodHandler(notificationsPath, interface, QStringLiteral("CloseNotification"), [this](const QVariantList &args) {
        std::lock_guard guard(m_lock);
        if (!args.isEmpty())
            m_withdrawn.push_back(args.at(0).toUInt());
        return QVariantList{};
    });
    m_service.setMethodHandler(notificationsPath, interface, QStringLiteral("Notify"), [this](const QVariantList &args) {
        Notification n;
        if (args.size() == 8) {
            n.appName = args.at(0).toString();
            n.replacesID = args.at(1).toUInt();
            n.appIcon = args.at(2).toString();
            n.summary = args.at(3).toString();
            n.body = args.at(4).toString();
            n.actions = args.at(5).toStringList();
            n.hints = hintsOf(args.at(6));
            n.expireTimeout = args.at(7).toInt();
        }
        std::lock_guard guard(m_lock);
        n.id = n.replacesID ? n.replacesID : m_nextID++;
        m_notifications.push_back(n);
        return QVariantList{QVariant::fromValue<quint32>(n.id)};
    });
}

bool FakeNotificationServer::start() { return m_service.start(); }

std::vector<FakeNotificationServer::Notification> FakeNotificationServer::notifications() const
{
    std::lock_guard guard(m_lock);
    return m_notifications;
}

std::vector<quint32> FakeNotificationServer::withdrawn() const
{
    std::lock_guard guard(m_lock);
    return m_withdrawn;
}

std::vector<quint32> FakeNotificationServer::showing() const
{
    std::lock_guard guard(m_lock);
    std::vector<quint32> ids;
    for (const Notification &n : m_notifications)
        if (std::find(ids.begin(), ids.end(), n.id) == ids.end()
            && std::find(m_withdrawn.begin(), m_withdrawn.end(), n.id) == m_withdrawn.end())
            ids.push_back(n.id);
    return ids;
}

int FakeNotificationServer::capabilityQueries() const
{
    int count = 0;
    for (const auto &call : m_service.recordedCalls())
        count += call.member == QLatin1String("GetCapabilities");
    return count;
}

void FakeNotificationServer::invokeAction(quint32 id, const QString &actionKey)
{
    m_service.emitSignal(notificationsPath, interface, QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), actionKey});
}

void FakeNotificationServer::closeNotification(quint32 id, quint32 reason)
{
    m_service.emitSignal(notificationsPath, interface, QStringLiteral("NotificationClosed"),
                         {QVariant::fromValue(id), QVariant::fromValue(reason)});
}

} // namespace QuorvantaTest
