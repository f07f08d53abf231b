// gio first: Qt's `signals` macro breaks its headers.
#include <gio/gio.h>

#include "Platform/DesktopDoNotDisturbProbe.h"

#include "Platform/DBusReply.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <algorithm>
#include <map>

namespace {

// Gives each D-Bus reader below the same limit. The waits add up when services stay silent: the
// four shared readers can hold isOn() for about 4 x 250 ms = 1 s.
std::optional<QVariant> call(const QDBusConnection &bus, const QDBusMessage &message)
{
    return DBusReply::firstValue(bus, message, DesktopDoNotDisturbProbe::timeoutMs);
}

// Accepts only a real boolean. Converting a number or string would produce an answer, and any
// answer stops isOn() from asking the remaining readers.
std::optional<bool> boolean(const std::optional<QVariant> &value)
{
    if (!value || value->typeId() != QMetaType::Bool)
        return std::nullopt;
    return value->toBool();
}

// A server without this interface or property replies with an error, which arrives here as none,
// so the next reader gets its turn.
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
    // The first argument is the xfconf channel, the second the property within it.
    get << QStringLiteral("xfce4-notifyd") << QStringLiteral("/do-not-disturb");
    return boolean(call(bus, get));
}

// SwayNotificationCenter's control centre answers its do-not-disturb switch.
std::optional<bool> swaync(const QDBusConnection &bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.erikreider.swaync.cc"),
                                                      QStringLiteral("/org/erikreider/swaync/cc"),
                                                      QStringLiteral("org.erikreider.swaync.cc"), QStringLiteral("GetDnd"));
    // Asking must not start a notification server the desktop does not run.
    get.setAutoStartService(false);
    return boolean(call(bus, get));
}

// mako hides notifications in the modes its configuration names; the manual's
// do-not-disturb mode is the one its users switch on and off.
std::optional<bool> mako(const QDBusConnection &bus)
{
    QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/fr/emersion/Mako"), QStringLiteral("fr.emersion.Mako"),
                                                       QStringLiteral("ListModes"));
    list.setAutoStartService(false);
    const auto modes = call(bus, list);
    if (!modes || modes->typeId() != QMetaType::QStringList)
        return std::nullopt;
    // A list without the mode is a definite "off", not an unknown: a list holding just "default"
    // gives false, and one that also holds "do-not-disturb" gives true.
    return modes->toStringList().contains(QStringLiteral("do-not-disturb"));
}

} // namespace

// GSettings objects of the schemas that exist here, made at first use.
struct DesktopDoNotDisturbProbe::Settings {
    // Owns one reference to each object. A null entry records a schema that could not be used, so
    // it is not looked up again.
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
        // Entries are keyed by schema alone and the key is checked only when the entry is made. A
        // schema must therefore be asked for the same key each time, as read() does;
        // g_settings_get_boolean does not tolerate a key the schema lacks.
        const QString name = QString::fromLatin1(schema);
        auto found = bySchema.find(name);
        if (found == bySchema.end()) {
            GSettings *made = nullptr;
            if (GSettingsSchemaSource *source = g_settings_schema_source_get_default()) {
                // TRUE searches the parent sources too, so schemas outside the first directory are
                // found.
                if (GSettingsSchema *found_schema = g_settings_schema_source_lookup(source, schema, TRUE)) {
                    if (g_settings_schema_has_key(found_schema, key))
                        made = g_settings_new_full(found_schema, nullptr, nullptr);
                    // The settings object holds its own reference to the schema, so the one from
                    // the lookup is released whether or not an object was made.
                    g_settings_schema_unref(found_schema);
                }
            }
            found = bySchema.emplace(name, made).first;
        }
        if (!found->second)
            return std::nullopt;
        // Only the object is cached, not the value, so each call asks GSettings again.
        return g_settings_get_boolean(found->second, key) != FALSE;
    }
};

DesktopDoNotDisturbProbe::DesktopDoNotDisturbProbe(QDBusConnection sessionBus, QString desktop)
    : m_bus(std::move(sessionBus)), m_order(readerOrder(desktop)), m_settings(std::make_unique<Settings>())
{
}

// Defined here because unique_ptr needs the complete Settings type to delete it, and the header
// only declares that type.
DesktopDoNotDisturbProbe::~DesktopDoNotDisturbProbe() = default;

// Maps each desktop name to a reader, keeping the list's order and dropping repeats. For
// "ubuntu:GNOME" both names map to the gnome reader, so the result is gnome, inhibited, dunst,
// swaync, mako. An empty or unrecognised desktop leaves just the last four.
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
        else if (name == QLatin1String("x-cinnamon") || name == QLatin1String("cinnamon"))
            reader = QStringLiteral("cinnamon");
        else if (name == QLatin1String("xfce"))
            reader = QStringLiteral("xfconf");
        if (!reader.isEmpty() && std::find(order.begin(), order.end(), reader) == order.end())
            order.push_back(reader);
    }
    order.push_back(QStringLiteral("inhibited"));
    order.push_back(QStringLiteral("dunst"));
    order.push_back(QStringLiteral("swaync"));
    order.push_back(QStringLiteral("mako"));
    return order;
}

// Walks the readers afresh on each call. A reader that answers false ends the walk just as true
// does; only none moves on to the next, and none is returned when no reader could tell.
std::optional<bool> DesktopDoNotDisturbProbe::isOn()
{
    for (const QString &reader : m_order)
        if (const auto state = read(reader))
            return state;
    return std::nullopt;
}

// The names compared here must match those readerOrder() pushes: a name without a branch gives
// none and is passed over silently.
std::optional<bool> DesktopDoNotDisturbProbe::read(const QString &reader)
{
    if (reader == QLatin1String("gnome")) {
        const auto banners = m_settings->boolean("org.gnome.desktop.notifications", "show-banners");
        // An unreadable setting has to leave before the negation, so that it stays unknown and the
        // later readers are still asked.
        if (!banners)
            return std::nullopt;
        return !*banners;
    }
    if (reader == QLatin1String("mate"))
        return m_settings->boolean("org.mate.NotificationDaemon", "do-not-disturb");
    if (reader == QLatin1String("cinnamon")) {
        const auto shown = m_settings->boolean("org.cinnamon.desktop.notifications", "display-notifications");
        if (!shown)
            return std::nullopt;
        return !*shown;
    }
    if (reader == QLatin1String("xfconf"))
        return xfconf(m_bus);
    if (reader == QLatin1String("inhibited"))
        return notificationProperty(m_bus, QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Inhibited"));
    if (reader == QLatin1String("dunst"))
        return notificationProperty(m_bus, QStringLiteral("org.dunstproject.cmd0"), QStringLiteral("paused"));
    if (reader == QLatin1String("swaync"))
        return swaync(m_bus);
    if (reader == QLatin1String("mako"))
        return mako(m_bus);
    return std::nullopt;
}
