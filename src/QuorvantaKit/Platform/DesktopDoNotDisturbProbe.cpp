// gio first: Qt's `signals` macro breaks its headers.
#include <gio/gio.h>

#include "Platform/DesktopDoNotDisturbProbe.h"

#include "Platform/DBusReply.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <algorithm>
#include <map>

namespace {

std::optional<QVariant> call(const QDBusConnection &bus, const QDBusMessage &message)
{
    return DBusReply::firstValue(bus, message, DesktopDoNotDisturbProbe::timeoutMs);
}

std::optional<bool> boolean(const std::optional<QVariant> &value)
{
    if (!value || value->typeId() != QMetaType::Bool)
        return std::nullopt;
    return value->toBool();
}

std::optional<bool> notificationProperty(const QDBusConnection &bus, const QString &interface, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                      QStringLiteral("/org/freedesktop/Notifications"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << name;
    return boolean(call(bus, get));
}

std::optional<bool> xfconf(const QDBusConnection &bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
                                                      QStringLiteral("org.xfce.Xfconf"), QStringLiteral("GetProperty"));
    get << QStringLiteral("xfce4-notifyd") << QStringLiteral("/do-not-disturb");
    return boolean(call(bus, get));
}

} // namespace

// GSettings objects of the schemas that exist here, made at first use.
struct DesktopDoNotDisturbProbe::Settings {
    std::map<QString, GSettings *> bySchema;

    ~Settings()
    {
        for (auto &[schema, settings] : bySchema)
            if (settings)
                g_object_unref(settings);
    }

    // A missing schema (or key) means this desktop's setting cannot be read;
    // g_settings_new would abort the process for it.
    std::optional<bool> boolean(const char *schema, const char *key)
    {
        const QString name = QString::fromLatin1(schema);
        auto found = bySchema.find(name);
        if (found == bySchema.end()) {
            GSettings *made = nullptr;
            if (GSettingsSchemaSource *source = g_settings_schema_source_get_default()) {
                if (GSettingsSchema *found_schema = g_settings_schema_source_lookup(source, schema, TRUE)) {
                    if (g_settings_schema_has_key(found_schema, key))
                        made = g_settings_new_full(found_schema, nullptr, nullptr);
                    g_settings_schema_unref(found_schema);
                }
            }
            found = bySchema.emplace(name, made).first;
        }
        if (!found->second)
            return std::nullopt;
        return g_settings_get_boolean(found->second, key) != FALSE;
    }
};

DesktopDoNotDisturbProbe::DesktopDoNotDisturbProbe(QDBusConnection sessionBus, QString desktop)
    : m_bus(std::move(sessionBus)), m_order(readerOrder(desktop)), m_settings(std::make_unique<Settings>())
{
}

DesktopDoNotDisturbProbe::~DesktopDoNotDisturbProbe() = default;

std::vector<QString> DesktopDoNotDisturbProbe::readerOrder(const QString &desktop)
{
    std::vector<QString> order;
    for (const QString &raw : desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed().toLower();
        QString reader;
        if (name == QLatin1String("gnome") || name == QLatin1String("unity") || name == QLatin1String("ubuntu")
            || name == QLatin1String("budgie") || name == QLatin1String("pantheon"))
            reader = QStringLiteral("gnome");
        else if (name == QLatin1String("mate"))
            reader = QStringLiteral("mate");
        else if (name == QLatin1String("xfce"))
            reader = QStringLiteral("xfconf");
        if (!reader.isEmpty() && std::find(order.begin(), order.end(), reader) == order.end())
            order.push_back(reader);
    }
    order.push_back(QStringLiteral("inhibited"));
    order.push_back(QStringLiteral("dunst"));
    return order;
}

std::optional<bool> DesktopDoNotDisturbProbe::isOn()
{
    for (const QString &reader : m_order)
        if (const auto state = read(reader))
            return state;
    return std::nullopt;
}

std::optional<bool> DesktopDoNotDisturbProbe::read(const QString &reader)
{
    if (reader == QLatin1String("gnome")) {
        const auto banners = m_settings->boolean("org.gnome.desktop.notifications", "show-banners");
        if (!banners)
            return std::nullopt;
        return !*banners;
    }
    if (reader == QLatin1String("mate"))
        return m_settings->boolean("org.mate.NotificationDaemon", "do-not-disturb");
    if (reader == QLatin1String("xfconf"))
        return xfconf(m_bus);
    if (reader == QLatin1String("inhibited"))
        return notificationProperty(m_bus, QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Inhibited"));
    if (reader == QLatin1String("dunst"))
        return notificationProperty(m_bus, QStringLiteral("org.dunstproject.cmd0"), QStringLiteral("paused"));
    return std::nullopt;
}
