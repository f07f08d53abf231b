/*
 * Turns tray images into wire pixmaps, and packs and unpacks the records that the tray item and
 * its menu exchange over D-Bus. Each record goes out as one D-Bus structure with its fields in a
 * fixed order, and the matching reader takes them in the same order, so the two operators of a
 * type have to change together. registerTypes() has to run before QtDBus meets one of these types
 * in a message, because QtDBus finds the operators through that registration. The two group types
 * are bare arrays instead, and their readers stop early on long input.
 */
#include "Platform/StatusNotifierTypes.h"

#include <QDBusMetaType>
#include <QtEndian>

namespace StatusNotifierTypes {

IconPixmap IconPixmap::fromImage(const QImage &image)
{
    // Format_ARGB32 holds each pixel as one 32-bit 0xAARRGGBB value, so the loop can copy whole
    // pixels whatever format the image came in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    IconPixmap pixmap;
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    // Four bytes a pixel with no padding between rows: a 22 by 22 image takes 1936 bytes. A null
    // image gives 0 by 0 and no bytes.
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<uchar *>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Stores the most significant byte first whatever the machine's own order: 0xFF336699
            // goes out as FF 33 66 99, which is alpha, red, green, blue.
            qToBigEndian<quint32>(line[x], out);
            out += 4;
        }
    }
    return pixmap;
}

void registerTypes()
{
    // The initialiser of a local static runs once, at the first call, and other threads wait for
    // it to finish, so repeated calls register nothing twice.
    static const bool registered = [] {
        qRegisterMetaType<IconPixmap>("IconPixmap");
        qRegisterMetaType<IconPixmapList>("IconPixmapList");
        qRegisterMetaType<ToolTip>("ToolTip");
        qRegisterMetaType<MenuLayoutItem>("MenuLayoutItem");
        qRegisterMetaType<MenuItemPropertiesList>("MenuItemPropertiesList");
        qRegisterMetaType<MenuItemRemovedPropertiesList>("MenuItemRemovedPropertiesList");
        qRegisterMetaType<MenuEventList>("MenuEventList");
        qRegisterMetaType<MenuIdGroup>("MenuIdGroup");
        qRegisterMetaType<MenuEventGroup>("MenuEventGroup");
        // A list's D-Bus signature is built from its element's, so the element types are
        // registered as well as the lists.
        qDBusRegisterMetaType<IconPixmap>();
        qDBusRegisterMetaType<IconPixmapList>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<MenuLayoutItem>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<MenuItemPropertiesList>();
        qDBusRegisterMetaType<MenuItemRemovedProperties>();
        qDBusRegisterMetaType<MenuItemRemovedPropertiesList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEventList>();
        qDBusRegisterMetaType<MenuIdGroup>();
        qDBusRegisterMetaType<MenuEventGroup>();
        // This is D-Bus type aas, which dbusmenu uses for an item's shortcut. Such a value travels
        // inside a property map's variant, so no operator here names it.
        qDBusRegisterMetaType<QList<QStringList>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace StatusNotifierTypes

using namespace StatusNotifierTypes;

QDBusArgument &operator<<(QDBusArgument &argument, const IconPixmap &value)
{
    argument.beginStructure();
    argument << value.width << value.height << value.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, IconPixmap &value)
{
    argument.beginStructure();
    argument >> value.width >> value.height >> value.bytes;
    argument.endStructure();
    return argument;
}

// The pixmaps go through QtDBus's list operator, which calls the IconPixmap operator for each
// element. An empty list still writes an empty array, so the structure keeps its four fields.
QDBusArgument &operator<<(QDBusArgument &argument, const ToolTip &value)
{
    argument.beginStructure();
    argument << value.iconName << value.iconPixmaps << value.title << value.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ToolTip &value)
{
    argument.beginStructure();
    argument >> value.iconName >> value.iconPixmaps >> value.title >> value.description;
    argument.endStructure();
    return argument;
}

// Writes a whole subtree: each child is wrapped in a variant and marshalled by this same operator.
// The variant is needed because a D-Bus signature cannot contain itself.
QDBusArgument &operator<<(QDBusArgument &argument, const MenuLayoutItem &value)
{
    argument.beginStructure();
    argument << value.id << value.properties;
    // The element type is stated up front, so a leaf still carries an empty av and has the same
    // signature as a node with children.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayoutItem &child : value.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuLayoutItem &value)
{
    argument.beginStructure();
    argument >> value.id >> value.properties;
    // The entries are appended below, so children left in a reused value would otherwise stay in
    // front of them.
    value.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant variant;
        argument >> variant;
        // A structure inside a variant arrives still packed, as a QDBusArgument. Reading from it
        // calls this operator again, one menu level down.
        const QDBusArgument child = variant.variant().value<QDBusArgument>();
        MenuLayoutItem item;
        child >> item;
        value.children.append(item);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemProperties &value)
{
    argument.beginStructure();
    argument << value.id << value.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemProperties &value)
{
    argument.beginStructure();
    argument >> value.id >> value.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemRemovedProperties &value)
{
    argument.beginStructure();
    argument << value.id << value.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemRemovedProperties &value)
{
    argument.beginStructure();
    argument >> value.id >> value.names;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const MenuEvent &value)
{
    argument.beginStructure();
    // As a QDBusVariant, data stays a v on the wire whatever it holds, so the signature does not
    // depend on the event.
    argument << value.id << value.eventId << value.data << value.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEvent &value)
{
    argument.beginStructure();
    argument >> value.id >> value.eventId >> value.data >> value.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

// Reads an array's entries until its end or one past the most a call may
// carry; leaving the array skips the rest in one step.
template <typename T>
void readBounded(const QDBusArgument &argument, QList<T> &list)
{
    list.clear();
    argument.beginArray();
    // The test is <=, so with a limit of 1024 a list of 1024 ends at atEnd() with all its entries,
    // while one of 5000 stops at 1025 and can be told apart by its size.
    while (!argument.atEnd() && list.size() <= mostGroupEntries) {
        T entry;
        argument >> entry;
        list.append(std::move(entry));
    }
    argument.endArray();
}

} // namespace

// No structure is opened around the list, so the signature is ai and not (ai).
QDBusArgument &operator<<(QDBusArgument &argument, const MenuIdGroup &value)
{
    argument << value.ids;
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuIdGroup &value)
{
    readBounded(argument, value.ids);
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const MenuEventGroup &value)
{
    argument << value.events;
    return argument;
}

// The bound counts events; each one is unpacked by the MenuEvent reader above.
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEventGroup &value)
{
    readBounded(argument, value.events);
    return argument;
}
