/*
 * Finds out whether the session is locked by asking logind first and then each screen locker in
 * turn, stopping at the first yes. Each question goes through one helper with the same time limit,
 * and a missing reply counts as a no. No answer is kept between calls, so each isLocked() asks the
 * buses afresh.
 */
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
    // The type is checked first because toBool() would also turn a non-zero number or most strings
    // into true.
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
    // Properties.Get takes the interface name first and the property name second.
    hint << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    if (isTrue(reply(m_logindBus, hint)))
        return true;

    // The limit applies to each question, not to the whole check: if logind and all four lockers
    // use up their 250 ms, the caller waits about 5 x 250 = 1250 ms.
    for (const Locker &locker : lockers()) {
        QDBusMessage active =
            QDBusMessage::createMethodCall(locker.service, locker.path, locker.interface, QStringLiteral("GetActive"));
        // A locker that is installed but not running stays so.
        active.setAutoStartService(false);
        if (isTrue(reply(m_sessionBus, active)))
            return true;
    }
    return false;
}

const std::vector<SessionScreenLockProbe::Locker> &SessionScreenLockProbe::lockers()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<Locker> list = {
        {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
         QStringLiteral("org.freedesktop.ScreenSaver")},
        {QStringLiteral("org.mate.ScreenSaver"), QStringLiteral("/org/mate/ScreenSaver"), QStringLiteral("org.mate.ScreenSaver")},
        {QStringLiteral("org.cinnamon.ScreenSaver"), QStringLiteral("/org/cinnamon/ScreenSaver"),
         QStringLiteral("org.cinnamon.ScreenSaver")},
        {QStringLiteral("org.xfce.ScreenSaver"), QStringLiteral("/org/xfce/ScreenSaver"), QStringLiteral("org.xfce.ScreenSaver")},
    };
    return list;
}
