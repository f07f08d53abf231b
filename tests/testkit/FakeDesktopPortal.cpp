/*
 * Puts the object and its name on the session bus for its lifetime and answers reads from a hash
 * keyed by namespace and key.
 */
#include "testkit/FakeDesktopPortal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>

namespace QuorvantaTest {

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

QString keyOf(const QString &ns, const QString &key)
{
    // The newline keeps pairs apart: "a" with "bc" and "ab" with "c" would otherwise share one
    // key.
    return ns + QLatin1Char('\n') + key;
}
} // namespace

FakeDesktopPortal::FakeDesktopPortal()
{
    auto bus = QDBusConnection::sessionBus();
    // The object goes up before the name, so a client that sees the name finds it there.
    m_registered = bus.isConnected()
        && bus.registerObject(path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && bus.registerService(service);
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    auto bus = QDBusConnection::sessionBus();
    bus.unregisterService(service);
    bus.unregisterObject(path);
}

void FakeDesktopPortal::set(const QString &ns, const QString &key, const QVariant &value, bool announce)
{
    // Stored first, so a listener that reads back on SettingChanged gets the new value.
    m_values.insert(keyOf(ns, key), value);
    if (announce)
        emit SettingChanged(ns, key, QDBusVariant(value));
}

QDBusVariant FakeDesktopPortal::ReadOne(const QString &ns, const QString &key)
{
    const auto it = m_values.constFind(keyOf(ns, key));
    if (it == m_values.constEnd()) {
        // The portal answers an unknown key with an error.
        if (calledFromDBus())
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        // For a bus caller the error is already the reply and this value is not sent.
        return QDBusVariant(QVariant(0u));
    }
    return QDBusVariant(*it);
}

} // namespace QuorvantaTest
