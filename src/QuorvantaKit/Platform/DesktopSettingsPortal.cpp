/*
 * Checks once, at construction, whether the settings portal is registered on the session bus;
 * reading and watching both depend on that result. read() makes a blocking call and falls back to
 * the older method, while watch() stores a handler and subscribes to the change signal. Values
 * from both paths have their variant wrappers removed, so callers handle one form.
 */
#include "Platform/DesktopSettingsPortal.h"

#include "Platform/DBusReply.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
constexpr int readTimeoutMs = 250;

std::optional<QVariant> callPortal(const QString &method, const QString &ns, const QString &key)
{
    auto message = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    message << ns << key;
    return DBusReply::firstValue(QDBusConnection::sessionBus(), message, readTimeoutMs);
}
} // namespace

DesktopSettingsPortal::DesktopSettingsPortal()
{
    auto bus = QDBusConnection::sessionBus();
    // The order of the tests matters: interface() can be null without a connection and must be
    // checked before it is used.
    m_available = bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(portalService).value();
}

DesktopSettingsPortal::~DesktopSettingsPortal()
{
    // The arguments must stay identical to those in watch(), or Qt finds no matching subscription
    // to remove.
    if (m_watching)
        QDBusConnection::sessionBus().disconnect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                                                 SLOT(settingChanged(QString, QString, QDBusVariant)));
}

std::optional<QVariant> DesktopSettingsPortal::read(const QString &ns, const QString &key) const
{
    if (!m_available)
        return std::nullopt;
    // ReadOne is the portal's current method; older portals only have Read,
    // which wraps the value in one more variant (unwrap takes both off).
    if (auto value = callPortal(QStringLiteral("ReadOne"), ns, key))
        return value;
    // Any failure of ReadOne leads here, not only a missing method, so a portal that stays silent
    // can cost two timeouts, 500 ms in all.
    return callPortal(QStringLiteral("Read"), ns, key);
}

void DesktopSettingsPortal::watch(ChangeHandler handler)
{
    // The handler is in place before the signal is connected. While a subscription stands, another
    // call replaces the handler without subscribing twice.
    m_handler = std::move(handler);
    if (m_available && !m_watching)
        m_watching = QDBusConnection::sessionBus().connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                                                           SLOT(settingChanged(QString, QString, QDBusVariant)));
}

QVariant DesktopSettingsPortal::unwrap(QVariant value)
{
    return DBusReply::unwrap(std::move(value));
}

void DesktopSettingsPortal::settingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    if (m_handler)
        m_handler(ns, key, unwrap(value.variant()));
}
