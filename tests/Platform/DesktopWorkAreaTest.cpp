#include "Platform/DesktopWorkArea.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace {

using namespace DesktopWorkArea;

DesktopWorkArea::Property card32(std::initializer_list<quint32> values)
{
    QByteArray data(int(values.size() * 4), '\0');
    std::memcpy(data.data(), std::data(values), values.size() * 4);
    return {32, data};
}

// _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then each edge's start and end.
DesktopWorkArea::Property top(quint32 height, quint32 from, quint32 to)
{
    return card32({0, 0, height, 0, 0, 0, 0, 0, from, to, 0, 0});
}
DesktopWorkArea::Property bottom(quint32 height, quint32 from, quint32 to)
{
    return card32({0, 0, 0, height, 0, 0, 0, 0, 0, 0, from, to});
}
DesktopWorkArea::Property left(quint32 width, quint32 from, quint32 to)
{
    return card32({width, 0, 0, 0, from, to, 0, 0, 0, 0, 0, 0});
}
DesktopWorkArea::Property right(quint32 width, quint32 from, quint32 to)
{
    return card32({0, width, 0, 0, 0, 0, from, to, 0, 0, 0, 0});
}

const QRect leftMonitor(0, 0, 1920, 1080);
const QRect rightMonitor(1920, 0, 1920, 1080);

TEST(DesktopWorkArea, ThePanelsStripsGiveEachMonitorItsFreeArea)
{
    const struct {
        const char *name;
        QSize root;
        std::vector<DesktopWorkArea::Property> panels; // one _NET_WM_STRUT_PARTIAL each
        std::optional<QRect> workArea;
        QRect monitor;
        QRect expected;
    } table[] = {
        // A 25-px top panel across two monitors: both lose the strip; the
        // window manager's work area (here the same) is not needed.
        {"across, left monitor", {3840, 1080}, {top(25, 0, 3839)}, QRect(0, 25, 3840, 1055), leftMonitor,
         QRect(0, 25, 1920, 1055)},
        {"across, right monitor", {3840, 1080}, {top(25, 0, 3839)}, QRect(0, 25, 3840, 1055), rightMonitor,
         QRect(1920, 25, 1920, 1055)},
        // A panel on the right monitor alone leaves the left one whole,
        // whatever single rectangle the window manager made of it.
        {"top on the right, left monitor", {3840, 1080}, {top(25, 1920, 3839)}, QRect(0, 25, 3840, 1055), leftMonitor,
         leftMonitor},
        {"top on the right, right monitor", {3840, 1080}, {top(25, 1920, 3839)}, QRect(0, 25, 3840, 1055),
         rightMonitor, QRect(1920, 25, 1920, 1055)},
        {"bottom on the left, left monitor", {3840, 1080}, {bottom(44, 0, 1919)}, std::nullopt, leftMonitor,
         QRect(0, 0, 1920, 1036)},
        {"bottom on the left, right monitor", {3840, 1080}, {bottom(44, 0, 1919)}, std::nullopt, rightMonitor,
         rightMonitor},
        // Two panels of the same monitor, and a side panel on the outer edge.
        {"top and bottom", {3840, 1080}, {top(25, 1920, 3839), bottom(32, 1920, 3839)}, std::nullopt, rightMonitor,
         QRect(1920, 25, 1920, 1080 - 25 - 32)},
        {"left panel", {3840, 1080}, {left(48, 0, 1079)}, std::nullopt, leftMonitor, QRect(48, 0, 1920 - 48, 1080)},
        {"right panel", {3840, 1080}, {right(48, 0, 1079)}, std::nullopt, rightMonitor,
         QRect(1920, 0, 1920 - 48, 1080)},
        // A shorter right monitor: its bottom panel reserves from the bottom
        // of the screen, through the strip below the monitor.
        {"shorter monitor's bottom panel", {3840, 1200}, {bottom(120 + 30, 1920, 3839)}, std::nullopt, rightMonitor,
         QRect(1920, 0, 1920, 1050)},
        // Monitors one above the other: the lower one's top panel reserves
        // from the top of the screen through all of the upper one, which
        // then keeps all of itself.
        {"upper monitor under the lower's top panel", {1920, 2160}, {top(1080 + 30, 0, 1919)}, std::nullopt,
         leftMonitor, leftMonitor},
        {"lower monitor's top panel", {1920, 2160}, {top(1080 + 30, 0, 1919)}, std::nullopt,
         QRect(0, 1080, 1920, 1080), QRect(0, 1110, 1920, 1050)},
        // No panel says anything (the window manager draws its own): the
        // monitor's part of the work area.
        {"work area only", {3840, 1080}, {}, QRect(0, 30, 3840, 1050), rightMonitor, QRect(1920, 30, 1920, 1050)},
        {"work area beside the monitor", {3840, 1080}, {}, QRect(0, 0, 1900, 1080), rightMonitor, rightMonitor},
        {"nothing known", {3840, 1080}, {}, std::nullopt, rightMonitor, rightMonitor},
        // A strip that would take the whole monitor is not kept.
        {"strip over the whole monitor", {3840, 1080}, {left(1920 + 1920, 0, 1079)}, std::nullopt, rightMonitor,
         rightMonitor},
    };
    for (const auto &row : table) {
        Desktop desktop;
        desktop.root = row.root;
        desktop.workArea = row.workArea;
        for (const DesktopWorkArea::Property &panel : row.panels) {
            const auto found = reservations(panel, {}, row.root);
            desktop.reservations.insert(desktop.reservations.end(), found.begin(), found.end());
        }
        EXPECT_EQ(freeArea(row.monitor, desktop), row.expected) << row.name;
    }
}

TEST(DesktopWorkArea, AWindowsPropertiesAreReadWithoutTrustingThem)
{
    const QSize root(3840, 1080);
    const struct {
        const char *name;
        DesktopWorkArea::Property partial;
        DesktopWorkArea::Property plain;
        std::vector<Reservation> expected;
    } table[] = {
        {"partial", top(25, 1920, 3839), {}, {{Edge::top, QRect(1920, 0, 1920, 25)}}},
        {"partial wins over the older form", top(25, 1920, 3839), card32({0, 0, 40, 0}),
         {{Edge::top, QRect(1920, 0, 1920, 25)}}},
        {"older form: whole edges", {}, card32({0, 0, 0, 32}), {{Edge::bottom, QRect(0, 1048, 3840, 32)}}},
        {"partial with no range: the whole edge", card32({0, 0, 25, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {},
         {{Edge::top, QRect(0, 0, 3840, 25)}}},
        {"short partial falls back", card32({0, 0, 25, 0, 0, 0}), card32({30, 0, 0, 0}),
         {{Edge::left, QRect(0, 0, 30, 1080)}}},
        {"short both", card32({0, 0, 25}), card32({30, 0}), {}},
        {"16-bit items", {16, QByteArray(48, '\x01')}, {}, {}},
        {"8-bit items", {8, QByteArray(48, '\x01')}, {}, {}},
        {"bytes that are no whole cardinals", {32, QByteArray(49, '\0')}, {}, {}},
        {"no property", {}, {}, {}},
        {"start after end", top(25, 3000, 100), {}, {}},
        {"huge values stay on the screen", top(0xffffffffu, 0, 0xffffffffu), {}, {{Edge::top, QRect(0, 0, 3840, 1080)}}},
        {"range past the screen is cut", bottom(30, 3000, 9000), {}, {{Edge::bottom, QRect(3000, 1050, 840, 30)}}},
        {"extra cardinals are ignored", card32({0, 48, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 7, 7}), {},
         {{Edge::right, QRect(3792, 0, 48, 1080)}}},
    };
    for (const auto &row : table)
        EXPECT_EQ(reservations(row.partial, row.plain, root), row.expected) << row.name;
}

TEST(DesktopWorkArea, TheWorkAreaOfTheCurrentDesktop)
{
    const QSize root(3840, 1080);
    const struct {
        const char *name;
        DesktopWorkArea::Property property;
        quint32 desktop;
        std::optional<QRect> expected;
    } table[] = {
        {"first desktop", card32({0, 25, 3840, 1055, 0, 0, 3840, 1080}), 0, QRect(0, 25, 3840, 1055)},
        {"second desktop", card32({0, 25, 3840, 1055, 0, 0, 3840, 1048}), 1, QRect(0, 0, 3840, 1048)},
        {"desktop past the list", card32({0, 25, 3840, 1055}), 1, std::nullopt},
        {"desktop far past the list", card32({0, 25, 3840, 1055}), 0xffffffffu, std::nullopt},
        {"three cardinals", card32({0, 25, 3840}), 0, std::nullopt},
        {"empty", card32({}), 0, std::nullopt},
        {"16-bit", {16, QByteArray(16, '\0')}, 0, std::nullopt},
        {"nothing left of the screen", card32({0, 0, 0, 0}), 0, std::nullopt},
        {"cut to the screen", card32({100, 25, 0xffffffffu, 0xffffffffu}), 0, QRect(100, 25, 3740, 1055)},
        {"outside the screen", card32({5000, 25, 100, 100}), 0, std::nullopt},
    };
    for (const auto &row : table)
        EXPECT_EQ(workArea(row.property, row.desktop, root), row.expected) << row.name;
}

} // namespace
