#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// Where the panels of an X11 desktop are, for each monitor. Qt reads the
// window manager's work area (_NET_WORKAREA) only while the X screen is one
// monitor: with two or more, every monitor's available area is the whole
// monitor and a panel is nowhere. The panels themselves say where they are:
// each reserves a strip along one edge of the X screen
// (_NET_WM_STRUT_PARTIAL, or the older _NET_WM_STRUT for a whole edge), and
// the strips that reach into a monitor give its free area. The work area is
// what remains when no panel says anything (a panel drawn by the window
// manager itself).
namespace DesktopWorkArea {

// An X window property as the server gives it: the bits per item (8, 16 or
// 32) and its bytes, in the machine's byte order.
struct Property {
    int format = 0;
    QByteArray data;
};

// The cardinals of a 32-bit property; none for another format or a length
// that is no whole number of cardinals.
std::optional<std::vector<quint32>> cardinals(const Property &property);

enum class Edge { left, right, top, bottom };

// The strip a panel keeps along one edge of the X screen, in root window
// coordinates, never outside the screen.
struct Reservation {
    Edge edge = Edge::top;
    QRect area;
    friend bool operator==(const Reservation &, const Reservation &) = default;
};

// The strips a window reserves: from its _NET_WM_STRUT_PARTIAL (12
// cardinals), else from its _NET_WM_STRUT (4 cardinals, whole edges); none
// from a property that is missing, short or of another format.
std::vector<Reservation> reservations(const Property &partial, const Property &plain, const QSize &root);

// The work area of a desktop in _NET_WORKAREA (x, y, width, height for each
// desktop in turn), cut to the screen; none when the property holds none for
// that desktop or it leaves nothing of the screen.
std::optional<QRect> workArea(const Property &property, quint32 desktop, const QSize &root);

// What the desktop says about the free room on its screen.
struct Desktop {
    QSize root;
    std::optional<QRect> workArea;
    std::vector<Reservation> reservations;
};

// The free area of a monitor (root window coordinates): the monitor without
// the panels' strips that reach into it from its own edges; a strip that
// would leave the monitor nothing (it belongs to a monitor beyond this one,
// in the same direction) is not this monitor's. Without any strip, the
// monitor's part of the work area. Never empty: the monitor itself at worst.
QRect freeArea(const QRect &monitor, const Desktop &desktop);

// The X display's desktop now (DISPLAY); none without an X display.
std::optional<Desktop> readX11();

} // namespace DesktopWorkArea
