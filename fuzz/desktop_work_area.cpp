// The panels' reservations and the window manager's work area as X11
// properties give them: any format and any bytes.
//
// Input: a byte of formats (the low two bits for the partial strut, the next
// two for the older one, the next two for the work area: 8, 16, 32 or 32),
// two bytes of the root's size, a byte of the current desktop, then the three
// properties' bytes split in three equal parts.
//
// Properties: every reservation lies on the screen and is not empty; a work
// area lies on the screen and is not empty; every monitor's free area lies
// in the monitor and is not empty.
#include "FuzzSupport.h"

#include "Platform/DesktopWorkArea.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    if (size < 4)
        return 0;
    const auto format = [](int bits) { return bits == 0 ? 8 : bits == 1 ? 16 : 32; };
    const int formats = data[0];
    const QSize root(1 + data[1] * 16, 1 + data[2] * 8);
    const quint32 desktop = data[3] % 8;
    const QByteArray rest = Fuzz::bytes(data + 4, size - 4);
    const qsizetype third = rest.size() / 3;
    const DesktopWorkArea::Property partial{format(formats & 3), rest.left(third)};
    const DesktopWorkArea::Property plain{format((formats >> 2) & 3), rest.mid(third, third)};
    const DesktopWorkArea::Property area{format((formats >> 4) & 3), rest.mid(2 * third)};

    const QRect screen(QPoint(0, 0), root);
    DesktopWorkArea::Desktop found;
    found.root = root;
    found.reservations = DesktopWorkArea::reservations(partial, plain, root);
    for (const DesktopWorkArea::Reservation &reserved : found.reservations)
        FUZZ_CHECK(!reserved.area.isEmpty() && screen.contains(reserved.area));
    found.workArea = DesktopWorkArea::workArea(area, desktop, root);
    if (found.workArea)
        FUZZ_CHECK(!found.workArea->isEmpty() && screen.contains(*found.workArea));
    // The screen as one monitor, and as two side by side.
    const QRect halves[] = {screen, QRect(0, 0, std::max(1, root.width() / 2), root.height()),
                            QRect(root.width() / 2, 0, root.width() - root.width() / 2, root.height())};
    for (const QRect &monitor : halves) {
        if (monitor.isEmpty())
            continue;
        const QRect free = DesktopWorkArea::freeArea(monitor, found);
        FUZZ_CHECK(!free.isEmpty() && monitor.contains(free));
    }
    return 0;
}
