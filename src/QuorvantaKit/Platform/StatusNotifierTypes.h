#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The D-Bus wire records of a tray item (org.kde.StatusNotifierItem) and of
// its menu (com.canonical.dbusmenu). Each has its marshalling operators;
// registerTypes() makes them known to QtDBus under the names the adaptors use.
namespace StatusNotifierTypes {

// One icon image, (iiay): width, height and ARGB32 pixels in network byte order.
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;

    bool operator==(const IconPixmap &) const = default;
    static IconPixmap fromImage(const QImage &image);
};
using IconPixmapList = QList<IconPixmap>;

// The tooltip, (sa(iiay)ss): icon name, icon pixmaps, title, description.
struct ToolTip {
    QString iconName;
    IconPixmapList iconPixmaps;
    QString title;
    QString description;

    bool operator==(const ToolTip &) const = default;
};

// One node of a menu layout, (ia{sv}av): id, properties, children as variants of nodes.
struct MenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayoutItem> children;
};

// The properties of one item, (ia{sv}).
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

// Property names removed from an item, (ias).
struct MenuItemRemovedProperties {
    int id = 0;
    QStringList names;
};
using MenuItemRemovedPropertiesList = QList<MenuItemRemovedProperties>;

// One event of a group, (isvu): id, event id, data, timestamp.
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEventList = QList<MenuEvent>;

// The most ids or events one menu call may carry.
inline constexpr int mostGroupEntries = 1024;

// The lists of ids (ai) and of events (a(isvu)) a caller sends to the menu,
// as the menu's methods take them. Reading one stops one entry past the most
// a call may carry: a longer list still reads as too long and is refused,
// and the rest of it, however large, is never unpacked. (A list unpacked
// whole costs the main thread seconds for a call of 64 MiB.)
struct MenuIdGroup {
    QList<int> ids;
};
struct MenuEventGroup {
    MenuEventList events;
};

// Registers every record above with Qt's meta-type system and QtDBus. Safe to call again.
void registerTypes();

} // namespace StatusNotifierTypes

Q_DECLARE_METATYPE(StatusNotifierTypes::IconPixmap)
Q_DECLARE_METATYPE(StatusNotifierTypes::IconPixmapList)
Q_DECLARE_METATYPE(StatusNotifierTypes::ToolTip)
Q_DECLARE_METATYPE(StatusNotifierTypes::MenuLayoutItem)
Q_DECLARE_METATYPE(StatusNotifierTypes::MenuItemProperties)
Q_DECLARE_METATYPE(StatusNotifierTypes::MenuItemPropertiesList)
Q_DECLARE_METATYPE(StatusNotifierTypes::MenuItemRemovedProperties)
Q_DECLARE_METATYPE(StatusNotifierTypes::MenuItemRemovedPropertiesList)
Q_DECLARE_METATYPE(StatusNotifierTypes::MenuEvent)
Q_DECLARE_METATYPE(StatusNotifierTypes::MenuEventList)
Q_DECLARE_METATYPE(StatusNotifierTypes::MenuIdGroup)
Q_DECLARE_METATYPE(StatusNotifierTypes::MenuEventGroup)

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierTypes::IconPixmap &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierTypes::IconPixmap &value);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierTypes::ToolTip &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierTypes::ToolTip &value);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierTypes::MenuLayoutItem &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierTypes::MenuLayoutItem &value);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierTypes::MenuItemProperties &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierTypes::MenuItemProperties &value);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierTypes::MenuItemRemovedProperties &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierTypes::MenuItemRemovedProperties &value);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierTypes::MenuEvent &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierTypes::MenuEvent &value);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierTypes::MenuIdGroup &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierTypes::MenuIdGroup &value);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierTypes::MenuEventGroup &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierTypes::MenuEventGroup &value);
