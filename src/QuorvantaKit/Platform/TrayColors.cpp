/*
 * Finds the window that manages the X11 system tray and reads the icon colours it publishes.
 * x11Foreground() opens its connection and looks up two atoms once, but asks for the owner and the
 * property at each call, so a tray that starts later or changes its theme is noticed. foreground()
 * turns the raw numbers into a colour and needs no X server.
 */
#include "Platform/TrayColors.h"

#include <QByteArray>

#include <cstdlib>
#include <memory>
#include <mutex>

// xcb rather than Xlib: a window that is gone comes back as an error reply,
// where Xlib's default error handler would end the process.
#include <xcb/xcb.h>

namespace TrayColors {

namespace {

constexpr int cardinalsPerColor = 3;

// xcb allocates replies with malloc and leaves them to the caller, so they need free() where
// unique_ptr would use delete.
template <typename T> struct FreeDeleter {
    void operator()(T *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    // The 0 (only_if_exists) has the server create a name it doesn't know yet, so the atom is
    // valid even before a tray uses it.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

int channel(quint32 value)
{
    // Keeps the high byte of a 16-bit channel: 0x8000 becomes 128. Larger values are first cut to
    // 0xffff, which gives 255.
    return static_cast<int>(qMin<quint32>(value, 0xffff) >> 8);
}

} // namespace

std::optional<QColor> foreground(const QList<quint32> &property)
{
    if (property.size() < cardinalsPerColor)
        return std::nullopt;
    return QColor(channel(property[0]), channel(property[1]), channel(property[2]));
}

std::optional<QColor> x11Foreground()
{
    // One connection for the process, opened at the first question.
    static std::once_flag once;
    static xcb_connection_t *connection = nullptr;
    static int screen = 0;
    static xcb_atom_t selection = XCB_ATOM_NONE;
    static xcb_atom_t colors = XCB_ATOM_NONE;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsSet("DISPLAY"))
            return;
        xcb_connection_t *made = xcb_connect(nullptr, &screen);
        // xcb_connect reports failure through the connection's error state, not by null, and even
        // a failed connection has to be disconnected.
        if (xcb_connection_has_error(made)) {
            xcb_disconnect(made);
            return;
        }
        connection = made;
        // Each screen has its own tray selection; screen 0 gives _NET_SYSTEM_TRAY_S0.
        selection = atom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
        colors = atom(connection, "_NET_SYSTEM_TRAY_COLORS");
    });
    if (!connection || xcb_connection_has_error(connection) || selection == XCB_ATOM_NONE || colors == XCB_ATOM_NONE)
        return std::nullopt;

    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    // A property that isn't set comes back with format 0 and no type, so this also covers a tray
    // without colours.
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL)
        return std::nullopt;
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: a full property of 48 bytes holds 12 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    QList<quint32> property;
    for (int i = 0; i < count; ++i)
        property.append(values[i]);
    return foreground(property);
}

} // namespace TrayColors
