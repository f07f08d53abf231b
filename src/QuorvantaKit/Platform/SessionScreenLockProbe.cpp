#include "Platform/SessionScreenLockProbe.h"

#include "Platform/DBusReply.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace {

std::optional<QVariant> reply(const QDBusConnection &bus, const QDBusMessage &call)
{
    return DBusReply::firstValue(bus, call, SessionScreenLockProbe::timeoutMs);
}

bool isTrue(const std::optional<QVariant> &value)
{
    return value && value->typeId() == QMetaType::Bool && value->toBool();
}

} // namespace

SessionScreenLockProbe::SessionScreenLockProbe(QDBusConnection logindBus, QDBusConnection sessionBus, QString sessionObject)
    : m_logindBus(std::move(logindBus)), m_sessionBus(std::move(sessionBus)), m_sessionObject(std::move(sessionObject))
{
}

bool SessionScreenLockProbe::isLocked()
{
    QDBusMessage hint = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), m_sessionObject,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    hint << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    if (isTrue(reply(m_logindBus, hint)))
        return true;

    const QDBusMessage saver = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive"));
    return isTrue(reply(m_sessionBus, saver));
}
