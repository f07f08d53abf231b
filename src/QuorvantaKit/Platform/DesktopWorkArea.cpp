/*
 * Works out how much of a monitor the panels leave free. One half is plain computation: it decodes
 * raw window properties into cardinals, turns those into edge strips or a work area, and cuts them
 * out of a monitor's rectangle. The other half talks to the X server over a connection kept for
 * the process and feeds the replies through the first. The Desktop that readX11() returns is what
 * freeArea() takes for a monitor, with both in root window coordinates.
 */
#include "Platform/DesktopWorkArea.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

// xcb rather than Xlib: a window that is gone by the time it is asked comes
// back as an error reply, where Xlib's default error handler would end the
// process.
#include <xcb/xcb.h>

namespace DesktopWorkArea {

namespace {

// Within the screen's length: a property's cardinal may be anything.
int within(quint32 value, int length)
{
    // Compared in 64 bits so that a large value is capped before the cast to int: 4294967295
    // against a length of 1080 gives 1080. A negative length counts as 0.
    return static_cast<int>(std::min<quint64>(value, quint64(std::max(length, 0))));
}

// The strip of `width` along an edge, from `start` to `end` (inclusive) along it.
std::optional<Reservation> strip(Edge edge, quint32 width, quint32 start, quint32 end, const QSize &root)
{
    // Length runs along the edge and depth inwards from it. For a top strip on a 1920x1080 root
    // the length is 1920 and the depth is capped at 1080.
    const bool across = edge == Edge::top || edge == Edge::bottom;
    const int length = across ? root.width() : root.height();
    const int depth = within(width, across ? root.height() : root.width());
    // A width of zero reserves nothing on this edge, and a range that runs backwards is dropped.
    if (depth <= 0 || length <= 0 || start > end)
        return std::nullopt;
    // A panel that fills in the partial form but leaves the range at zero
    // means the whole edge, as the older form does.
    const int from = (start == 0 && end == 0) ? 0 : within(start, length - 1);
    // Both ends are inclusive, hence length - 1 here and the + 1 below: 0 to 1919 is 1920 pixels.
    const int to = (start == 0 && end == 0) ? length - 1 : within(end, length - 1);
    switch (edge) {
    case Edge::left:
        return Reservation{edge, QRect(0, from, depth, to - from + 1)};
    case Edge::right:
        return Reservation{edge, QRect(root.width() - depth, from, depth, to - from + 1)};
    case Edge::top:
        return Reservation{edge, QRect(from, 0, to - from + 1, depth)};
    case Edge::bottom:
        return Reservation{edge, QRect(from, root.height() - depth, to - from + 1, depth)};
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<quint32>> cardinals(const Property &property)
{
    if (property.format != 32 || property.data.size() % 4 != 0)
        return std::nullopt;
    std::vector<quint32> values(std::size_t(property.data.size()) / 4);
    // Copied rather than cast, because the byte array's storage is not promised to be aligned for
    // quint32.
    if (!values.empty())
        std::memcpy(values.data(), property.data.constData(), values.size() * 4);
    return values;
}

std::vector<Reservation> reservations(const Property &partial, const Property &plain, const QSize &root)
{
    // This order is the one in which both properties list their widths, so one index serves the
    // edges and the values.
    constexpr Edge edges[] = {Edge::left, Edge::right, Edge::top, Edge::bottom};
    std::vector<Reservation> found;
    if (const auto values = cardinals(partial); values && values->size() >= 12) {
        const std::vector<quint32> &v = *values;
        for (int i = 0; i < 4; ++i) {
            // Four widths come first, then a start and end for each edge: for top (i = 2) the
            // width is v[2] and the range v[8] to v[9].
            if (const auto r = strip(edges[i], v[i], v[4 + 2 * i], v[5 + 2 * i], root))
                found.push_back(*r);
        }
        // A complete partial property settles the matter even when it yields no strip; the older
        // one is then not consulted.
        return found;
    }
    if (const auto values = cardinals(plain); values && values->size() >= 4) {
        for (int i = 0; i < 4; ++i) {
            // Zero for both start and end makes strip() take the whole edge.
            if (const auto r = strip(edges[i], (*values)[i], 0, 0, root))
                found.push_back(*r);
        }
    }
    return found;
}

std::optional<QRect> workArea(const Property &property, quint32 desktop, const QSize &root)
{
    const auto values = cardinals(property);
    // The division counts complete groups of four: 8 cardinals cover desktops 0 and 1, so desktop
    // 2 gives none.
    if (!values || desktop >= values->size() / 4)
        return std::nullopt;
    const std::size_t at = std::size_t(desktop) * 4;
    const int x = within((*values)[at], root.width());
    const int y = within((*values)[at + 1], root.height());
    const int w = within((*values)[at + 2], root.width());
    const int h = within((*values)[at + 3], root.height());
    // Position and size were capped separately, so their sum can still pass the screen: x 100 with
    // width 1920 on a 1920 wide root is cut to 1820.
    const QRect area = QRect(x, y, w, h) & QRect(QPoint(0, 0), root);
    if (area.isEmpty())
        return std::nullopt;
    return area;
}

QRect freeArea(const QRect &monitor, const Desktop &desktop)
{
    if (monitor.isEmpty())
        return monitor;
    QRect area = monitor;
    for (const Reservation &reserved : desktop.reservations) {
        const QRect cut = reserved.area & monitor;
        if (cut.isEmpty())
            continue;
        // Tried on a copy, so that a strip which would use up the area can be dropped whole.
        QRect less = area;
        switch (reserved.edge) {
        case Edge::left:
            // QRect's right() is the last column inside, so a strip 50 wide at x 0 moves the left
            // side to 50. Taking the maximum lets the deeper of two strips on one edge win.
            less.setLeft(std::max(area.left(), cut.right() + 1));
            break;
        case Edge::right:
            less.setRight(std::min(area.right(), cut.left() - 1));
            break;
        case Edge::top:
            less.setTop(std::max(area.top(), cut.bottom() + 1));
            break;
        case Edge::bottom:
            less.setBottom(std::min(area.bottom(), cut.top() - 1));
            break;
        }
        // With monitors at x 0 to 1919 and 1920 to 3839, a left strip 1970 deep covers the whole
        // first monitor and is ignored there, while on the second it leaves x 1970 onwards.
        if (!less.isEmpty())
            area = less;
    }
    // Looks at the whole desktop's strips, so a monitor that no strip touches stays whole as long
    // as another monitor has a panel.
    if (desktop.reservations.empty() && desktop.workArea) {
        const QRect part = *desktop.workArea & monitor;
        if (!part.isEmpty())
            area = part;
    }
    return area;
}

namespace {

// xcb hands out replies allocated with malloc, so they must go to free, not delete.
template <typename T> struct FreeDeleter {
    void operator()(T *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Enough for any desktop's list of windows and work areas.
constexpr uint32_t longest = 1 << 16;

// Only sends the request; take() waits for the reply. The length limit counts 4-byte units, so
// 65536 allows 256 KiB of a property.
xcb_get_property_cookie_t ask(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    return xcb_get_property(connection, 0, window, name, type, 0, longest);
}

Property take(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    // An error (a window that is gone) is taken here, never left queued on a
    // connection whose events nobody reads.
    xcb_generic_error_t *error = nullptr;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    // Type none means the window does not have the property. The default Property has format 0,
    // which cardinals() turns into none.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    // The bytes are copied because the reply is freed on return.
    return {reply->format, QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), std::max(length, 0))};
}

// Filled once by readX11(). A null connection means the opening failed, and it is not tried again.
struct Connection {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    QSize size;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t workArea = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t strutPartial = XCB_ATOM_NONE;
    xcb_atom_t strut = XCB_ATOM_NONE;
};

} // namespace

std::optional<Desktop> readX11()
{
    // One connection for the process, opened at the first question.
    static std::once_flag once;
    static Connection x;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsSet("DISPLAY"))
            return;
        int number = 0;
        xcb_connection_t *made = xcb_connect(nullptr, &number);
        // xcb_connect returns an object even on failure, which still has to be released through
        // xcb_disconnect.
        if (xcb_connection_has_error(made)) {
            xcb_disconnect(made);
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(made));
        // Steps to the screen number that DISPLAY selects.
        for (int i = 0; i < number && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem <= 0 || !screens.data) {
            xcb_disconnect(made);
            return;
        }
        x.connection = made;
        x.root = screens.data->root;
        x.size = QSize(screens.data->width_in_pixels, screens.data->height_in_pixels);
        x.clientList = atom(made, "_NET_CLIENT_LIST");
        x.workArea = atom(made, "_NET_WORKAREA");
        x.currentDesktop = atom(made, "_NET_CURRENT_DESKTOP");
        x.strutPartial = atom(made, "_NET_WM_STRUT_PARTIAL");
        x.strut = atom(made, "_NET_WM_STRUT");
    });
    xcb_connection_t *c = x.connection;
    // Checked on each call, since a connection that opened well can break later.
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;

    // The screen's size now (it changes when a monitor is added).
    Desktop desktop;
    desktop.root = x.size;
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, x.root), nullptr));
    if (geometry)
        desktop.root = QSize(geometry->width, geometry->height);

    // All three requests go out before the first reply is awaited, which saves two round trips.
    const auto listCookie = ask(c, x.root, x.clientList, XCB_ATOM_WINDOW);
    const auto areaCookie = ask(c, x.root, x.workArea, XCB_ATOM_CARDINAL);
    const auto deskCookie = ask(c, x.root, x.currentDesktop, XCB_ATOM_CARDINAL);
    const Property list = take(c, listCookie);
    const Property area = take(c, areaCookie);
    const auto current = cardinals(take(c, deskCookie));
    // Desktop 0 stands in when the current desktop cannot be read.
    desktop.workArea = workArea(area, current && !current->empty() ? current->front() : 0, desktop.root);

    // Every window's two properties asked at once, then read.
    const auto windows = cardinals(list).value_or(std::vector<quint32>{});
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(windows.size());
    for (const quint32 window : windows)
        cookies.emplace_back(ask(c, window, x.strutPartial, XCB_ATOM_CARDINAL), ask(c, window, x.strut, XCB_ATOM_CARDINAL));
    for (const auto &[partial, plain] : cookies) {
        // Both replies are collected for each window, so none stays queued. The two calls may run
        // in either order, as xcb matches a reply to its cookie. A window that has closed gives
        // two empty properties and adds no strip.
        const std::vector<Reservation> found = reservations(take(c, partial), take(c, plain), desktop.root);
        desktop.reservations.insert(desktop.reservations.end(), found.begin(), found.end());
    }
    return desktop;
}

} // namespace DesktopWorkArea
