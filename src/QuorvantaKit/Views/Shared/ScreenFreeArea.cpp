/*
 * Uses Qt's available geometry except on X11, where the screen's rectangle is built in native
 * pixels, freed of panels by DesktopWorkArea and converted back to logical coordinates. If the
 * desktop can't be read or nothing is left, Qt's value is returned after all; a null screen gives
 * an empty rectangle.
 */
#include "Views/Shared/ScreenFreeArea.h"

#include "Platform/DesktopWorkArea.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace ScreenFreeArea {

QRect logical(const QRect &native, const QRect &screen, qreal ratio)
{
    if (ratio <= 0)
        ratio = 1;
    const QPoint origin = screen.topLeft();
    // The tiny allowance keeps a division that lands just beside a whole number from costing a
    // pixel.
    const auto down = [ratio](int value) { return int(std::floor(value / ratio + 1e-9)); };
    const auto up = [ratio](int value) { return int(std::ceil(value / ratio - 1e-9)); };
    const QPoint from = native.topLeft() - origin;
    // QRect's bottom right is inclusive, so the edge is scaled one past it and moved back
    // afterwards: 1919 at ratio 2 becomes 1920, 960, then 959.
    const QPoint to = native.bottomRight() + QPoint(1, 1) - origin;
    const QRect area(origin + QPoint(up(from.x()), up(from.y())), origin + QPoint(down(to.x()), down(to.y())) - QPoint(1, 1));
    return area & screen;
}

QRect of(const QScreen *screen)
{
    if (!screen)
        return {};
    const QRect available = screen->availableGeometry();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return available;
    const auto desktop = DesktopWorkArea::readX11();
    if (!desktop)
        return available;
    const QRect geometry = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    const QRect native(geometry.topLeft(), QSize(qRound(geometry.width() * ratio), qRound(geometry.height() * ratio)));
    const QRect area = logical(DesktopWorkArea::freeArea(native, *desktop), geometry, ratio);
    return area.isEmpty() ? available : area;
}

} // namespace ScreenFreeArea
